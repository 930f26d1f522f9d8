/* Run on the thread that created the VM: 'make' registers the queue that a
   long call waits on, 'waiting' tells whether a thread waits on it, 'give'
   lets that thread go. */
parse arg what
select
  when what = 'make' then
    return BSF('registerBean', 'handoff', 'java.util.concurrent.LinkedTransferQueue')
  when what = 'waiting' then
    return BSF('invoke', 'handoff', 'hasWaitingConsumer')
  when what = 'give' then
    return BSF('invoke', 'handoff', 'offer', 'go')
end
