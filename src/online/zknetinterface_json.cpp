// The JSON form of requests and replies.

#include "zkjson.h"
#include "zknetinterface.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Member names go to JsonCpp as UTF-8 bytes.
std::string utf8Name(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

Json::Value idObject(const ZKNet::KLID &id)
{
    Json::Value object(Json::objectValue);
    // A negative id is written as JSON null: id -1 gives "id":null, id 7 gives "id":7.
    object["id"] = id.id < 0 ? Json::Value(Json::nullValue) : Json::Value(Json::Int64(id.id));
    setJsonString(object, "uuid", id.uuid);
    return object;
}

QString stringText(const Json::Value &value)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    // getString gives the raw byte range, so the length comes from JsonCpp, not from a terminating
    // zero.
    value.getString(&begin, &end);
    return textFromUtf8(QByteArrayView(begin, end));
}

// Decimal text of an integer that fits 64 bits (signed or unsigned); an empty
// text and false for every other value.
bool integerText(const Json::Value &value, QString &text)
{
    // Signed and unsigned are kept apart so a value above the qint64 maximum still prints in full;
    // numbers stored with a fraction or exponent, even 2.0, give false.
    if (value.type() == Json::intValue) {
        text = QString::number(qint64(value.asLargestInt()));
        return true;
    }
    if (value.type() == Json::uintValue) {
        text = QString::number(quint64(value.asLargestUInt()));
        return true;
    }
    return false;
}

// The service's error code: an integer, or a decimal string, within 32 bits.
bool readErrorCode(const Json::Value &value, qint32 &code)
{
    qint64 number = 0;
    if (value.type() == Json::intValue) {
        number = value.asLargestInt();
    } else if (value.type() == Json::uintValue) {
        if (value.asLargestUInt() > quint64(std::numeric_limits<qint32>::max()))
            return false;
        number = qint64(value.asLargestUInt());
    } else if (value.type() == Json::stringValue) {
        // Ten digits let every 32-bit value through; the range check below rejects the rest, so
        // "4294967295" matches but fails, while "-2147483648" is accepted.
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,10}$"));
        const QString text = stringText(value);
        if (!decimal.match(text).hasMatch())
            return false;
        number = text.toLongLong();
    } else {
        return false;
    }
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return false;
    code = qint32(number);
    return true;
}

bool isReservedName(const QString &lowerName)
{
    // These members are read into the response's own fields, so the node tree and values map leave
    // them out.
    return lowerName == QLatin1String("error") || lowerName == QLatin1String("errordesc")
        || lowerName == QLatin1String("action");
}

} // namespace

bool ZKNetInterface::writeJsonRequest(const ZKNetRequest &request, QString &jsonText)
{
    Json::Value root(Json::objectValue);
    setJsonString(root, "action", request.action);
    // Text parameter names are lowered, id and list names written as given; since later loops
    // assign by name, an id or list parameter replaces a text one of the same name.
    for (auto it = request.params.cbegin(); it != request.params.cend(); ++it)
        setJsonString(root, utf8Name(it.key().toLower()).c_str(), it.value());
    for (auto it = request.idParams.cbegin(); it != request.idParams.cend(); ++it)
        root[utf8Name(it.key())] = idObject(it.value());
    for (auto it = request.intListParams.cbegin(); it != request.intListParams.cend(); ++it) {
        // An empty list is left out of the request entirely.
        if (it.value().isEmpty())
            continue;
        Json::Value array(Json::arrayValue);
        for (qint32 number : it.value())
            array.append(Json::Value(Json::Int(number)));
        root[utf8Name(it.key())] = array;
    }
    for (auto it = request.idListParams.cbegin(); it != request.idListParams.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        Json::Value array(Json::arrayValue);
        for (const ZKNet::KLID &id : it.value())
            array.append(idObject(id));
        root[utf8Name(it.key())] = array;
    }
    // Surrounding whitespace such as a trailing line break is trimmed; writing never fails.
    jsonText = QString::fromUtf8(jsonCompactText(root)).trimmed();
    return true;
}

bool ZKNetInterface::parseJsonResponse(const QString &replyText, ZKNetResponse &response)
{
    Json::Value parsed;
    const Json::Value &root = parsed; // const: looking a member up adds none
    qint32 errorCode = 0;
    // A missing "error" means code 0, but an unreadable one such as {"error":"x"} makes the whole
    // reply invalid.
    const bool readable = parseJsonText(replyText.toUtf8(), parsed) && root.isObject() && !root.empty()
        && (!root.isMember("error") || readErrorCode(root["error"], errorCode));
    if (!readable) {
        response.valid = false;
        return false;
    }
    // Reset first on success, so nothing from an earlier reply survives.
    response = ZKNetResponse();
    const Json::Value &action = root["action"];
    response.action = action.isString() ? stringText(action) : QString();
    response.error = errorCode;
    const Json::Value &errorDesc = root["errorDesc"];
    response.errorDesc = errorDesc.isString() ? stringText(errorDesc) : QString();
    // Only the top level fills the values map.
    jsonToNode(root, &response.values, response.root);
    response.valid = true;
    return true;
}

void ZKNetInterface::jsonToNode(const Json::Value &value, QMap<QString, QString> *values, ZKNetNode &node)
{
    // An array given here directly adds nothing, so an array inside an array becomes an empty
    // element.
    if (!value.isObject()) {
        // JSON null counts as an empty object: nothing to add.
        QString text;
        if (value.isString())
            node.setValue(stringText(value));
        else if (integerText(value, text))
            node.setValue(text);
        return;
    }
    // JsonCpp visits members in ascending byte order of their names.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const char *nameEnd = nullptr;
        const char *nameBegin = it.memberName(&nameEnd);
        // Names are lowered, so "Key" and "key" both become children named "key"; in the map the
        // later in byte order, "key", wins.
        const QString name = QString::fromUtf8(nameBegin, qsizetype(nameEnd - nameBegin)).toLower();
        if (isReservedName(name))
            continue;
        ZKNetNode child(name, QString());
        const Json::Value &member = *it;
        QString text;
        switch (member.type()) {
        case Json::stringValue:
            child.setValue(stringText(member));
            if (values)
                values->insert(name, child.value());
            break;
        case Json::intValue:
        case Json::uintValue:
            integerText(member, text);
            child.setValue(text);
            if (values)
                values->insert(name, text);
            break;
        // A null member gives a child with an empty value and an empty map entry.
        case Json::nullValue:
            if (values)
                values->insert(name, QString());
            break;
        case Json::arrayValue:
            for (Json::ArrayIndex i = 0; i < member.size(); ++i) {
                // Array elements become unnamed children, each filled by this method without the
                // map.
                ZKNetNode element;
                jsonToNode(member[i], nullptr, element);
                child.appendChild(element);
            }
            break;
        case Json::objectValue:
            jsonToNode(member, nullptr, child);
            break;
        default:
            // true, false and numbers with a fraction or an exponent
            break;
        }
        // Every non-reserved member gets a child; a boolean or fraction gets one with an empty
        // value.
        node.appendChild(child);
    }
}
