#pragma once

#include <QByteArray>
#include <QHash>

#include <json/json.h>

#include "zkcompress.h"
#include "zkserializer.h"

class ZKJsonWriter;

namespace ZKProject {
class Label;
class Timeline;
class Utterance;
} // namespace ZKProject

// Writes and reads the project document, the timeline documents and the timeline
// file as compact JSON. In mode 1 (every user's mode) each written document is
// wrapped in the compressed form: "CMP0", the MD5 of the payload, then the gzip
// payload. Readers accept the compressed form and plain JSON text.
class ZKJsonSerializer : public ZKProject::Serializer
{
public:
    enum { PlainMode = 0, CompressedMode = 1 };

    // Texts of the parts of a timeline document kept from one document to the
    // next (the undo history writes one after every change): a label whose
    // content has not changed since, and the utterances when none of them has,
    // are copied, not written again. Kept for one kind of document, that of the
    // serializer it is given to.
    class KeptTexts
    {
    private:
        friend class ZKJsonSerializer;
        struct Text
        {
            quint64 contentVersion = 0;
            QByteArray json;
        };
        QHash<const ZKProject::Label *, Text> m_labels;
        // The utterances' array, with the utterances and content versions it shows.
        QList<std::pair<const ZKProject::Utterance *, quint64>> m_utteranceVersions;
        QByteArray m_utterances;
        // Size of the last document written with them.
        qsizetype m_lastDocumentBytes = 0;
    };

    explicit ZKJsonSerializer(int mode = CompressedMode);

    int mode() const { return m_mode; }
    bool skipOpenSegments() const { return m_skipOpenSegments; }
    // Timeline documents then leave out segments still being recorded.
    void setSkipOpenSegments(bool skip) { m_skipOpenSegments = skip; }
    // The gzip level of the compressed form: 9 (the documents' own level) unless
    // set otherwise for documents that never leave memory.
    int compressionLevel() const { return m_compressionLevel; }
    void setCompressionLevel(int level) { m_compressionLevel = level; }
    // Times written as the shortest decimal text that reads back as the very
    // same number, not rounded to the documents' three decimals: for documents
    // that never leave memory and must give back exactly what they were made of.
    bool exactTimes() const { return m_exactTimes; }
    void setExactTimes(bool exact) { m_exactTimes = exact; }
    // Label texts kept between timeline documents; none by default.
    void setKeptTexts(KeptTexts *texts) { m_keptTexts = texts; }

    void wrapCompressed(QByteArray &bytes) const;
    // Bytes without the "CMP0" prefix stay as they are (true). Otherwise false
    // for a wrong digest (the bare payload is left) or an empty decompression.
    // A payload that inflates to more than maxInflatedBytes decompresses to
    // nothing.
    static bool unwrapCompressed(QByteArray &bytes, qsizetype maxInflatedBytes = kMaxInflatedBytes);
    // The size a compressed document states its JSON text to have (that of
    // its gzip stream, modulo 4 GiB), or -1 when the bytes are not in the
    // compressed form. Only a hint: nothing has been checked.
    static qint64 statedTextSize(const QByteArray &bytes);

    bool serializeProject(const ZKProject::Project *project, QByteArray &output) override;
    // The same document with the video path written as given.
    bool serializeProject(const ZKProject::Project *project, QByteArray &output, const QString &videoPath) const;
    bool parseProject(const QByteArray &input, ZKProject::Project *project) override;

    bool serializeTimeline(const ZKProject::Timeline *timeline, QByteArray &output) const;
    // Replaces the timeline's content by the document's; on failure the timeline
    // is left emptied.
    bool parseTimeline(const QByteArray &input, ZKProject::Timeline *timeline) const;
    bool serializeTimelineFile(const ZKProject::Timeline *timeline, QByteArray &output) const;
    // Merges the file's labels and segments into the timeline by id.
    bool parseTimelineFile(const QByteArray &input, ZKProject::Timeline *timeline) const;

    // Unwraps and parses a document; the root must be an object with at least
    // one member and the required member.
    static bool readDocument(const QByteArray &input, const char *requiredKey, Json::Value &root,
                             qsizetype maxInflatedBytes = kMaxInflatedBytes);
    // The second half of parseProject and parseTimeline: a root that
    // readDocument accepted, applied to the project or timeline (the timeline is
    // emptied first). Labels, segments, utterances and segment groups whose id
    // is missing, empty or given twice are read with new ids; the timeline's
    // reader answers how many were.
    void applyProjectDocument(const Json::Value &root, ZKProject::Project *project) const;
    int applyTimelineDocument(const Json::Value &root, ZKProject::Timeline *timeline) const;

private:
    // The JSON text as the documents hold it, wrapped in the compressed form in mode 1.
    QByteArray finish(QByteArray text) const;
    static void writeLabel(ZKJsonWriter &writer, const ZKProject::Label *label, bool withSortOrder, bool skipOpen,
                           bool exactTimes = false);
    static void applyLabelDetails(const Json::Value &object, ZKProject::Label *label);
    // How many segments were read with a new id (never when merging, which
    // goes by id and leaves out segments without one).
    static int readSegments(const Json::Value &object, ZKProject::Label *label, bool reuseExisting);
    // Fills an emptied timeline from a timeline document's root; how many
    // nodes were read with a new id.
    static int readTimelineContent(const Json::Value &root, ZKProject::Timeline *timeline);

    int m_mode = CompressedMode;
    bool m_skipOpenSegments = false;
    bool m_exactTimes = false;
    int m_compressionLevel = 9;
    KeptTexts *m_keptTexts = nullptr;
};
