#include <windows.h>

#include <algorithm>

#include "platform/events.h"

// An event is the Win32 event object itself. Setting
// an event and returning from a wait are full memory barriers on Windows.

Event* createEvent(bool manualReset) {
    return static_cast<Event*>(CreateEventW(nullptr, manualReset, FALSE, nullptr));
}

void destroyEvent(Event* event) {
    CloseHandle(event);
}

void setEvent(Event* event) {
    SetEvent(event);
}

void resetEvent(Event* event) {
    ResetEvent(event);
}

void waitForEvent(Event* event) {
    WaitForSingleObject(event, INFINITE);
}

void waitForAllEvents(Event* const* events, int count) {
    // One wait for all of them at once. Windows takes at most 64 objects per wait
    // and refuses an event named twice, which would add nothing to the wait.
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD distinct = 0;
    for (int i = 0; i < count; ++i) {
        HANDLE* const end = handles + distinct;
        if (std::find(handles, end, static_cast<HANDLE>(events[i])) == end) {
            handles[distinct++] = events[i];
        }
    }
    WaitForMultipleObjects(distinct, handles, TRUE, INFINITE);
}
