/* A Rexx thread that attaches and then stays inside one BSF call, waiting
   in Java until the test's thread hands it something. */
parse arg rootTid
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'long call: BsfLoadFuncs'
call EXPECT BsfAttachToTID(rootTid), 1, 'long call: attached'
call EXPECT BSF('invoke', 'handoff', 'take'), 'go', 'long call: handed over'
call EXPECT BsfDetach(), 1, 'long call: detached'
return 'done'
