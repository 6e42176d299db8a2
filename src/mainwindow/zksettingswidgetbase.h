#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class ZKSettings;
class ZKSettingsGroup;

// Base of the settings dialog's pages. A page edits one live group of the
// root settings: it fills its widgets from the live group, builds a copy of
// that group from its widgets (the entries it does not edit keep the live
// values), has changes while the two fingerprints differ, and applies by
// copying its copy into the live group.
class ZKSettingsWidgetBase : public QWidget
{
    Q_OBJECT

public:
    explicit ZKSettingsWidgetBase(QWidget *parent = nullptr);
    ~ZKSettingsWidgetBase() override;

    // Set by the dialog before the page's first load; not owned.
    ZKSettings *rootSettings = nullptr;

    bool hasChanges();
    // The live group copies the page's copy and emits its changed().
    void applyToSettings();

    // The page's copy, brought up to date from the widgets.
    virtual ZKSettingsGroup *settingsFromUi() = 0;
    // Fills the widgets from the live group, then applies, so that right
    // after a load the page has no changes.
    virtual void loadFromSettings() = 0;
    // The live group the page edits; null without root settings.
    virtual ZKSettingsGroup *settings() const = 0;
    virtual QString title() const = 0;

signals:
    // One of the page's editing widgets changed.
    void changed();

protected:
    // The page's own copy, made on first use as a Group and kept.
    template <typename Group>
    Group *pageCopy()
    {
        if (!m_pageCopy)
            m_pageCopy = std::make_unique<Group>();
        return static_cast<Group *>(m_pageCopy.get());
    }

private:
    std::unique_ptr<ZKSettingsGroup> m_pageCopy;
};
