/*
 * Makes a new Id from the text that createUniqueId returns.
 */
#include "zkprojectid.h"

#include "zkcompress.h"

namespace ZKProject {

Id createId() { return Id(createUniqueId()); }

} // namespace ZKProject
