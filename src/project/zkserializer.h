#pragma once

#include <QByteArray>

namespace ZKProject {

class Project;

// Writes a project into its stored document and reads it back.
class Serializer
{
public:
    virtual ~Serializer() = default;
    virtual bool serializeProject(const Project *project, QByteArray &output) = 0;
    virtual bool parseProject(const QByteArray &input, Project *project) = 0;
};

} // namespace ZKProject
