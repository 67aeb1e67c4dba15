#include "search/winner.h"

Winner selectWinner(const WorkerSlot* slots, std::int32_t slotCount) {
    Winner winner;
    for (std::int32_t i = 0; i < slotCount; ++i) {
        if (slots[i].bestDistance < winner.distance) {
            winner = {slots[i].bestCanvas, slots[i].bestDistance};
        }
    }
    return winner;
}
