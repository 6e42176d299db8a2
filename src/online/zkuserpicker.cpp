/*
 * A line edit that, once typing pauses, has its drop-down list look up matching user names and
 * copies a chosen name into its text. Each edit restarts a single-shot timer. When it fires,
 * showDropDown() places the list under the field and sets a wildcard filter, which makes the list
 * send a request. The picker filters the list's events: navigation keys stay with the list, and
 * other keys close it and are passed on to the field.
 */
#include "zkuserpicker.h"

#include "zkuserpickertooltip.h"

#include <QCoreApplication>
#include <QKeyEvent>

ZKUserPicker::ZKUserPicker(QWidget *parent) : QLineEdit(parent), m_dropDown(new ZKUserPickerTooltip(this))
{
    m_dropDown->setFocusProxy(this);
    // eventFilter() sees the drop-down's own events before the list handles them.
    m_dropDown->installEventFilter(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ZKUserPicker::showDropDown);
    // textEdited fires only for user edits, not for setText(), so copying a chosen name does not
    // start another lookup.
    connect(this, &QLineEdit::textEdited, this, &ZKUserPicker::onTextEdited);
    connect(m_dropDown, &QListWidget::currentTextChanged, this, &ZKUserPicker::onDropDownItemSelected);
    connect(m_dropDown, &QListWidget::itemClicked, m_dropDown, &QWidget::hide);
}

ZKUserPicker::~ZKUserPicker() = default;

void ZKUserPicker::setSession(ZKSession *session)
{
    m_session = session;
    m_dropDown->setSession(session);
}

void ZKUserPicker::onTextEdited()
{
    // A keystroke within 200 ms of the last one pushes the lookup back, so typing "ann" quickly
    // makes one lookup.
    m_timer.start(kLookupDelayMs);
}

void ZKUserPicker::showDropDown()
{
    if (!m_session)
        return;
    const QString typed = text().trimmed();
    // A blank field clears the list and sends no request.
    if (typed.isEmpty()) {
        m_dropDown->clear();
        return;
    }
    m_dropDown->move(mapToGlobal(rect().bottomLeft()));
    // The list starts 10 pixels high; setFilter() fits it to its rows.
    m_dropDown->resize(width(), kDropDownStartHeightPx);
    // Typing "an" gives the filter "*an*".
    m_dropDown->setFilter(QLatin1Char('*') + typed + QLatin1Char('*'));
    setFocus();
}

void ZKUserPicker::onDropDownItemSelected(const QString &selected)
{
    const QString name = selected.trimmed();
    // The "retrieving" notice is skipped. Translating with the list's context matches its tr()
    // text in any language.
    if (!name.isEmpty() && name != QCoreApplication::translate("ZKUserPickerTooltip", "retrieving usernames..."))
        setText(name);
}

void ZKUserPicker::dbgSlot() {}

void ZKUserPicker::hideDropDown()
{
    setFocus();
    m_dropDown->hide();
}

void ZKUserPicker::keyPressEvent(QKeyEvent *event)
{
    // Down opens the list only after a lookup that left rows in it.
    if (m_session && event->key() == Qt::Key_Down && !m_dropDown->filter().isEmpty() && m_dropDown->count() > 0)
        m_dropDown->show();
    QLineEdit::keyPressEvent(event);
}

bool ZKUserPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_session || watched != m_dropDown)
        return QLineEdit::eventFilter(watched, event);

    // The filter sits on the list widget, not on its viewport where item clicks arrive, so this
    // press does not come from clicking an item.
    if (event->type() == QEvent::MouseButtonPress) {
        m_dropDown->hide();
        setFocus();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QLineEdit::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        hideDropDown();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The list handles navigation keys itself; moving the current item copies its name into
        // the field through currentTextChanged.
        return false;
    default:
        hideDropDown();
        // Any other key closes the list and is sent to the field, so the typed character lands
        // there.
        QCoreApplication::sendEvent(this, event);
        return false;
    }
}
