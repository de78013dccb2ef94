/*
 * Defines the single door_state record that other door code shares.
 */
#include "door/setup/door_state.h"

DoorState door_state;
