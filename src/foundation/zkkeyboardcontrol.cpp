/*
 * Defines the defaulted constructor and virtual destructor out of line.
 */
#include "zkkeyboardcontrol.h"

ZKKeyboardControl::ZKKeyboardControl() = default;

ZKKeyboardControl::~ZKKeyboardControl() = default;
