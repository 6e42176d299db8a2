#include "zkfileinterface.h"

ZKFileInterface::ZKFileInterface() : QThread(nullptr) {}

ZKFileInterface::~ZKFileInterface() = default;
