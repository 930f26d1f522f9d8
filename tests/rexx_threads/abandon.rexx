/* A Rexx thread that attaches, uses Java and ends without detaching. */
parse arg rootTid
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'abandon: BsfLoadFuncs'
call EXPECT BsfAttachToTID(rootTid), 1, 'abandon: attached'
call EXPECT BSF('invoke', 'shared', 'add', 'abandoned'), 1, 'abandon: BSF works'
return 'done'
