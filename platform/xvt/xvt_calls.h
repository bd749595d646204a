#pragma once
// Calls queued to the event loop: from other threads, and after the first paint.

// Queues call(data) to run on the event loop's thread; may be called from any thread. Dropped
// without an application.
void xvt_native_post_call(void (*call)(void*), void* data);
// The same, run once no modal window is open: work done in the background whose results change
// the program's windows, which must not take the keys from a dialog the user is typing into.
void xvt_native_post_call_outside_modal(void (*call)(void*), void* data);
// Whether a modal window is open (a message, a question, a dialog run modally).
int xvt_app_in_modal(void);
// Queues call(data) to run on the event loop once the first window has been painted on the screen
// (at once when that has happened already): work that may wait until the program is visible.
void xvt_native_after_first_paint(void (*call)(void*), void* data);
