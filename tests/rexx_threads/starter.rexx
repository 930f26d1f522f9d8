/* Run first, on the thread that the test keeps for itself: creates the VM
   and a shared synchronized list, and returns this thread's id for the
   other threads to attach to. */
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, 'starter: BsfLoadFuncs'
call EXPECT BsfLoadJava('-Xcheck:jni'), 0, 'starter: BsfLoadJava'
call EXPECT BSF('registerBean', 'shared', 'java.util.Vector'), 'shared', 'starter: the shared list'
return BsfGetTID()
