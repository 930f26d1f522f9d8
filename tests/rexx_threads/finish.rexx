/* Run last, on the thread that created the VM: checks what the other
   threads left in the shared list and destroys the VM. The result is
   BsfUnloadJava's. */
parse arg expectedSize
call EXPECT BSF('invoke', 'shared', 'size'), expectedSize, 'finish: the shared list'
return BsfUnloadJava()
