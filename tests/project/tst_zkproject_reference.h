#pragma once

#include <QString>

namespace ZKProject {
class Label;
class Project;
class Timeline;
} // namespace ZKProject

// Checksums of the project model computed from scratch, field by field, with an
// MD5, a %g formatter and a CRC-16/X-25 of their own: the reference that the
// model's kept checksums are compared with after every kind of edit.
namespace ZKReferenceChecksum {

QString label(const ZKProject::Label *label, bool includeOpen);
QString timeline(const ZKProject::Timeline *timeline, bool includeOpen);
QString project(const ZKProject::Project *project, bool includeOpen);

} // namespace ZKReferenceChecksum
