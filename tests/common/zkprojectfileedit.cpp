#include "zkprojectfileedit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "zktestpython.h"

namespace ZKTest {

namespace {

// Reading and writing the package and its documents.
const char *const projectFileFormats = R"(
import gzip, hashlib, json, struct, sys

def read_package(path):
    data = open(path, 'rb').read()
    if data[:3] != b'ZK1':
        sys.exit(path + ': not a package')
    pos, entries, digest = 3, [], hashlib.md5()
    while True:
        (size,) = struct.unpack('>H', data[pos:pos + 2])
        pos += 2
        if size == 0xFFFF:
            break
        name = data[pos:pos + size]
        pos += size
        (size,) = struct.unpack('>I', data[pos:pos + 4])
        pos += 4
        body = data[pos:pos + size]
        pos += size
        digest.update(name)
        digest.update(body)
        entries.append((name.decode('utf-8'), body))
    if data[pos:pos + 16] != digest.digest():
        sys.exit(path + ': package digest does not match')
    return entries

def write_package(path, entries):
    out, digest = [b'ZK1'], hashlib.md5()
    for name, body in entries:
        encoded = name.encode('utf-8')
        out += [struct.pack('>H', len(encoded)), encoded, struct.pack('>I', len(body)), body]
        digest.update(encoded)
        digest.update(body)
    out += [b'\xff\xff', digest.digest()]
    open(path, 'wb').write(b''.join(out))

def read_document(raw):
    if raw[:4] == b'CMP0':
        payload = raw[20:]
        if hashlib.md5(payload).digest() != raw[4:20]:
            raise ValueError('document digest does not match')
        raw = gzip.decompress(payload)
    return json.loads(raw.decode('utf-8'))

def write_document(document):
    text = json.dumps(document, ensure_ascii=False, separators=(',', ':'), sort_keys=True)
    payload = gzip.compress(text.encode('utf-8'), 9)
    return b'CMP0' + hashlib.md5(payload).digest() + payload

def at(document, path):
    for part in [p for p in path.split('.') if p]:
        document = document[int(part)] if isinstance(document, list) else document[part]
    return document
)";

// Keeps the package's entry order: a removed entry leaves the name list, a new entry goes to the
// end and a replaced one keeps its place. Rename and copy decode the entry's document, change it
// and write it back compressed with sorted keys and a fresh digest, whatever its former encoding.
// The package digest is computed anew on writing. Example:
// ["rename","t.json","labels.0","name","title"] moves labels[0]["name"] to "title". Removing an
// absent entry, an unknown step or a bad path ends Python with an error.
const char *const editScript = R"(
path, steps = sys.argv[1], json.loads(sys.argv[2])
entries = read_package(path)
names = [name for name, _ in entries]
store = dict(entries)
for step in steps:
    kind, entry = step[0], step[1]
    if kind == 'remove':
        del store[entry]
        names.remove(entry)
        continue
    if kind == 'add':
        if entry not in store:
            names.append(entry)
        store[entry] = step[2].encode('utf-8')
        continue
    document = read_document(store[entry])
    if kind == 'rename':
        target = at(document, step[2])
        target[step[4]] = target.pop(step[3])
    elif kind == 'copy':
        at(document, step[3])[step[4]] = at(document, step[2])[step[4]]
    else:
        sys.exit('unknown step ' + kind)
    store[entry] = write_document(document)
write_package(path, [(name, store[name]) for name in names])
)";

// A timeline document by what its nodes hold, without their ids: the
// members the program reads, each kind of node sorted.
const char *const fateScript = R"(
def nodes(items, keys):
    result = []
    for item in items if isinstance(items, list) else []:
        if isinstance(item, dict):
            node = {key: item.get(key) for key in keys}
            if 'segments' in keys:
                node['segments'] = nodes(item.get('segments'), ['desc', 'end', 'start'])
            result.append(json.dumps(node, sort_keys=True))
    return sorted(result)

def content(document):
    return {
        'timeline': [document.get(key) for key in ('id', 'owner', 'isBlind', 'binary_data')],
        'hidden': [sorted(document.get(key) or []) for key in
                   ('hidden_labels', 'hidden_segments', 'hidden_utterances', 'hidden_uttusers')],
        'labels': nodes(document.get('labels'), ['color', 'desc', 'key', 'name', 'sortOrder', 'segments']),
        'utterances': nodes(document.get('utterances'), ['endTime', 'speaker', 'startTime', 'text']),
        'segment_groups': nodes(document.get('segment_groups'), ['name', 'segids']),
    }

original = dict(read_package(sys.argv[1]))
later = dict(read_package(sys.argv[2]))
for name in sorted(original):
    if name == 'project.json':
        listed = read_document(original[name]).get('timeline_ids') or []
        kept = read_document(later[name]).get('timeline_ids') or [] if name in later else []
        print(name + (': lists all' if all(i in kept for i in listed) else ': lists fewer'))
    elif name not in later:
        print(name + ': missing')
    elif later[name] == original[name]:
        print(name + ': bytes')
    else:
        try:
            same = content(read_document(original[name])) == content(read_document(later[name]))
        except Exception:  # not a document of the program's kinds
            same = False
        print(name + (': content' if same else ': changed'))
)";

} // namespace

// Runs Python scripts through runPython that read and rewrite project packages apart from the
// program's own code. Both scripts are prefixed with shared helpers for the package layout: names
// and bodies with big-endian lengths, a 0xFFFF end mark and an MD5 over all of them. The
// compressed document form is gzip behind an MD5 of the payload. The file paths arrive as
// sys.argv[1] and, for the fate script, sys.argv[2].
bool editProjectFile(const QString &path, const QList<QStringList> &steps, QString *errors)
{
    // Each step becomes a JSON array of strings, and the whole list is passed as sys.argv[2],
    // where json.loads parses it, so quotes and non-ASCII text pass through intact.
    QJsonArray list;
    for (const QStringList &step : steps)
        list.append(QJsonArray::fromStringList(step));
    // The edit script prints nothing, so this output is not read.
    QByteArray output;
    const QString stepsText = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return runPython(QString::fromUtf8(projectFileFormats) + QString::fromUtf8(editScript), {path, stepsText},
                     &output, errors);
}

// Prints one line for each name of the first package, in sorted order. For project.json it only
// checks that every timeline id of the first is still listed; a missing project.json in the second
// counts as an empty list. Other entries compare bytes first, then decoded content on chosen
// members, with each node list sorted as JSON text so node order is ignored. Any decoding error
// counts as "changed".
QStringList projectFileFate(const QString &original, const QString &later)
{
    QByteArray output;
    QString errors;
    // The single "failed: " line carries the trimmed error text, so a caller comparing lines sees
    // the reason.
    if (!runPython(QString::fromUtf8(projectFileFormats) + QString::fromUtf8(fateScript), {original, later}, &output,
                   &errors))
        return {QStringLiteral("failed: ") + errors.trimmed()};
    // SkipEmptyParts drops the empty piece after the last newline that print writes.
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ZKTest
