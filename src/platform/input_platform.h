// The interpreter's default input stream, per thread.
//
// Regina's stream functions (linein(), charin(), lines(), chars() and the
// PARSE LINEIN and PARSE EXTERNAL instructions) read the default input
// stream themselves, through the C library's stdin, without any exit. Where
// the platform layer can stand in for that stream, a thread may give its
// interpreter an input of its own: a stream that reads through a callback,
// while every other thread, and the process itself, go on reading stdin.
// Each operating system has its own file in src/platform/ with exactly
// these signatures.
#ifndef KELVANE_INPUT_PLATFORM_H
#define KELVANE_INPUT_PLATFORM_H

#include <cstddef>

struct InputStandIn;

// Fills `buffer` with at most `size` bytes of input and returns how many;
// 0 at the end of input. Called on the thread whose interpreter reads.
typedef size_t (*InputRead)(void *context, char *buffer, size_t size);

// Opens a stand-in that reads through `read`. Null where the platform
// cannot stand in for the interpreter's stdin; the interpreter then reads
// stdin as always. Released with CloseInputStandIn.
InputStandIn *OpenInputStandIn(InputRead read, void *context);
void CloseInputStandIn(InputStandIn *standIn);

// Makes `standIn` the default input of the calling thread's interpreter
// (null: the process's stdin) and returns the one it replaces.
InputStandIn *SwapThreadInput(InputStandIn *standIn);

// Reads one line of `standIn`, up to a line feed, which is dropped. Returns
// a malloc'd text of `*length` bytes that the caller frees, or null at the
// end of input. The interpreter's own reads and these share one position.
char *ReadStandInLine(InputStandIn *standIn, size_t *length);

#endif
