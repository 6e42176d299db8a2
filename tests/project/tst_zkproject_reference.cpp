/*
 * Computes the checksums the model is expected to produce, from scratch. Each item's fields are
 * joined into text without separators and hashed as hex MD5 of the UTF-8 bytes. Children are
 * sorted by id and their hashes appended, so the order of the model's lists does not matter. A
 * project includes only the timelines whose owner matches the active user case-insensitively. A
 * timeline skips the label with id DrawingLblId, and a label skips segments ending at 2147483647
 * unless includeOpen is set.
 */
#include "tst_zkproject_reference.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

QString md5(const QString &text)
{
    // QByteArray::toHex yields lowercase hex, the same form as the expected string in the checksum
    // test.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// printf's %g: six significant digits.
QString number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return QString::fromLatin1(text);
}

// CRC-16/X-25: reflected polynomial 0x1021, initial value and final xor 0xFFFF.
quint16 crc16(const QByteArray &bytes)
{
    // With no bytes the register stays 0xFFFF, so empty data yields 0 after the final xor.
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(crc ^ 0xFFFF);
}

QString segment(const Segment *segment)
{
    return md5(number(segment->start()) + number(segment->end()) + segment->labelId().text() +
               segment->description() + segment->id().text());
}

QString utterance(const Utterance *utterance)
{
    return md5(utterance->text() + utterance->speaker() + utterance->id().text() + number(utterance->start()) +
               number(utterance->end()));
}

QString group(const SegmentGroup *group)
{
    QString text = group->name() + group->id().text();
    for (const Id &id : group->segmentIds())
        text += id.text();
    return md5(text);
}

// The nodes sorted by the ordinal order of their id texts.
template <typename Node>
QList<Node *> byId(QList<Node *> nodes)
{
    // QString's operator< compares UTF-16 code units, so "L10" sorts before "L2" and "A-me" before
    // "T-me".
    std::sort(nodes.begin(), nodes.end(), [](const Node *a, const Node *b) { return a->id().text() < b->id().text(); });
    return nodes;
}

} // namespace

namespace ZKReferenceChecksum {

QString label(const Label *label, bool includeOpen)
{
    // ORing in the top byte forces the alpha to opaque, so colours that differ only in alpha
    // produce the same number.
    const quint32 opaque = quint32(label->color().rgb()) | 0xFF000000u;
    QString text = label->name() + label->description() + QString::number(opaque) + QString(label->key()) +
                   QString::number(label->sortOrder());
    for (const Segment *item : byId(label->segments()))
        if (includeOpen || item->end() != 2147483647.0)
            text += segment(item);
    return md5(text);
}

QString timeline(const Timeline *timeline, bool includeOpen)
{
    // The owner is lowercased, so the owners "Me" and "ME" contribute the same text.
    QString text = timeline->id().text() + timeline->owner().text().toLower();
    for (const Utterance *item : byId(timeline->utterances()))
        text += utterance(item);
    for (const Label *item : byId(timeline->labels()))
        if (item->id().text() != QLatin1String("DrawingLblId"))
            text += label(item, includeOpen);
    for (const SegmentGroup *item : byId(timeline->segmentGroups()))
        text += group(item);
    // The three hidden-id sets are merged and sorted as one list, which makes the text independent
    // of the sets' iteration order.
    QStringList hidden = timeline->hiddenSegmentIds().values();
    hidden += timeline->hiddenLabelIds().values();
    hidden += timeline->hiddenUtteranceIds().values();
    std::sort(hidden.begin(), hidden.end());
    text += hidden.join(QString());
    // Binary data enters as each key followed by the CRC-16 of its bytes, in the order
    // binaryDataKeys returns.
    for (const QString &key : timeline->binaryDataKeys())
        text += key + QString::number(crc16(timeline->binaryData(key)));
    QStringList users;
    for (const Id &user : timeline->hiddenUtteranceUsers())
        users << user.text().toLower();
    std::sort(users.begin(), users.end());
    text += users.join(QString());
    return md5(text);
}

QString project(const Project *project, bool includeOpen)
{
    QString text = project->id().text() + QString::number(project->videoId()) + project->videoPath() +
                   (project->useRelativePath() ? QStringLiteral("1") : QStringLiteral("0")) + project->title() +
                   project->embeddedVideoPath() + project->description() + QString::number(project->projectType()) +
                   QString::number(project->maxTextLineWidth());
    QList<Timeline *> own;
    for (Timeline *item : project->timelines()->timelines())
        if (item->owner().text().compare(project->state()->activeUser(), Qt::CaseInsensitive) == 0)
            own << item;
    for (const Timeline *item : byId(own))
        text += timeline(item, includeOpen);
    return md5(text);
}

} // namespace ZKReferenceChecksum
