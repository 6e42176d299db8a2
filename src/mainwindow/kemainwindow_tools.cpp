/*
 * Opens the translation editor on every CSV table found in the trans_csv folder beside the
 * executable, sorted by file name, with the main window disabled behind a wait overlay until the
 * editor's open() call returns.
 */
#include "kemainwindow.h"

#include "zktranslationeditor.h"
#include "zkwaitwidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

void KEMainWindow::openTranslationEditor()
{
    m_waitWidget->start(this, QStringLiteral(" "), ZKWaitWidget::ParentMode::Disable);

    auto editor = std::make_unique<ZKTranslationEditor>(nullptr);
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/trans_csv"));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    QStringList tables;
    for (const QFileInfo &file : files)
        tables << file.absoluteFilePath();
    editor->setTranslationTables(tables);
    editor->open(QString());

    m_waitWidget->stop();
}
