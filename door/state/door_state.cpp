/*
 * Defines the run's shared record, which starts with DoorState's member defaults.
 */
#include "door/state/door_state.h"

DoorState door_state;
