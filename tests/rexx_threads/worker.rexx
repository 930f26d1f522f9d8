/* One Rexx thread that Java did not create. Registrations are per thread,
   so it registers the package itself; it is refused until it attaches to
   the thread that created the VM, then adds its share to the shared list,
   and gives its two attachments back one by one. */
parse arg rootTid, calls, index
who = 'thread' index':'
call RxFuncAdd 'BsfLoadFuncs', 'Kelvane_OREXX', 'BsfLoadFuncs'
call EXPECT BsfLoadFuncs(), 0, who 'BsfLoadFuncs on this thread'
tid = BsfGetTID()
call EXPECT tid \== rootTid, 1, who 'a thread of its own'
notAttached = 'Thread ['tid'] is not attached to the existing JVM (Java Virtual',
  'Machine), aborting ...'

call EXPECT Raised("BSF('invokeStatic', 'java.lang.Math', 'abs', -1)"), 40,,
  who 'BSF before attaching'
call EXPECT BSF_ERROR_MESSAGE, notAttached, who 'the not-attached message'

call EXPECT BsfAttachToTID(rootTid), 1, who 'attached'
call EXPECT BsfAttachToTID(rootTid), 1, who 'attached a second time'
do i = 1 to calls
  if BSF('invoke', 'shared', 'add', index'.'i) \== 1 then
    call EXPECT 'not added', 1, who 'add' i
end
call EXPECT BSF('invoke', 'shared', 'contains', index'.'calls), 1, who 'its last entry is there'

call EXPECT BsfDetach(), 0, who 'the first BsfDetach keeps one attachment'
call EXPECT BSF('invokeStatic', 'java.lang.Math', 'abs', -3), 3, who 'BSF still works'
call EXPECT BsfDetach(), 1, who 'the second BsfDetach detaches'
BSF_ERROR_MESSAGE = ''
call EXPECT Raised("BSF('invokeStatic', 'java.lang.Math', 'abs', -1)"), 40,,
  who 'BSF after detaching'
call EXPECT BSF_ERROR_MESSAGE, notAttached, who 'not attached again'
call EXPECT BsfDetach(), 0, who 'nothing left to detach'
return 'done'

/* The number of the error that evaluating `expression` raised, or 0. Not a
   procedure, so that BSF_ERROR_MESSAGE lands among the caller's variables. */
Raised:
  signal on syntax name RaisedError
  interpret 'raisedValue =' arg(1)
  return 0
RaisedError:
  return rc
