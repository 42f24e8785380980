/* HORALINK.COM's start-up pieces: code, texts and buffers that only run or
   are read before the serial port is opened. They go after BSS, and the
   heap starts over them, so the rings reuse their memory (see start.cpp).
   Listed by the link-time optimiser's section names (function or object
   name, mangled); a name that no longer matches leaves its piece where it
   was, which costs memory but nothing else. A piece listed here must never
   run or be read once the first MemAlloc has been made: the DOSBox session
   tests would show it.
     command line        the driver's StartUp (the parameter file's writer
                         and the table's reset inlined)
     usage text          ShowUsage, PrintPacked, kUsageHead, kUsageTail
     parameter file      ReadLines, EndLine, Append; FileOut's PutText, Flush;
                         the table's defaults
     settings, zone      DeriveSettings (with the zone reader and DosGetEnv
                         inlined), DecimalValue; the zone reader's Name,
                         Number, Clock, Date (not TransitionIn, which the
                         conversion uses)
     runtime start-up    HoraStart, HeapInit, SplitTail, the command tail
                         and argv */
SECTIONS
{
    .startup : ALIGN(4) {
        __startup_start = .;
        *(.text._ZN12_GLOBAL__N_17StartUpEiPPc
          .text._Z9ShowUsagev
          .text._ZN12_GLOBAL__N_111PrintPackedEPKh
          .rodata._ZN12_GLOBAL__N_110kUsageHeadE
          .rodata._ZN12_GLOBAL__N_110kUsageTailE
          .text._ZN12_GLOBAL__N_19ReadLinesEiP9ParmEntry
          .text._ZN12_GLOBAL__N_17EndLineEPNS_10LineReaderEP9ParmEntry
          .text._ZN12_GLOBAL__N_16AppendEPNS_10LineReaderEcP9ParmEntry
          .text._ZN12_GLOBAL__N_17PutTextEPNS_7FileOutEPKc
          .text._ZN12_GLOBAL__N_15FlushEPNS_7FileOutE
          .rodata._ZN12_GLOBAL__N_19kDefaultsE
          .text._Z14DeriveSettingsPK9ParmEntryP8Settings
          .text._ZN12_GLOBAL__N_112DecimalValueEPKc
          .text._ZN12_GLOBAL__N_14NameEv
          .text._ZN12_GLOBAL__N_16NumberEs
          .text._ZN12_GLOBAL__N_15ClockEv
          .text._ZN12_GLOBAL__N_14DateEP8ZoneDate
          .text.HoraStart
          .text._Z8HeapInitPhS_
          .text._ZN12_GLOBAL__N_19SplitTailEv
          .bss._ZN12_GLOBAL__N_15gTailE
          .bss._ZN12_GLOBAL__N_15gArgvE)
        . = ALIGN(4);
        __startup_end = .;
    }
}
INSERT AFTER .bss;
