#pragma once

// Events in the manner the search's hand-over needs: an auto-reset event releases
// one wait and clears itself; a manual-reset event stays set until reset. Setting
// an event orders every write made before it before everything a released waiter
// does afterwards.
struct Event;

Event* createEvent(bool manualReset);
// Only once no thread waits on it or sets it any more.
void destroyEvent(Event* event);
void setEvent(Event* event);
void resetEvent(Event* event);
void waitForEvent(Event* event);

// Returns once every event is set. The events must be manual-reset: none is cleared.
void waitForAllEvents(Event* const* events, int count);
