<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KEMainWindow</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>File</source>
        <comment>Main menu title</comment>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Recent projects</source>
        <comment>Main menu title</comment>
        <translation>Zuletzt geöffnete Projekte</translation>
    </message>
    <message>
        <source>Online</source>
        <comment>Main menu title</comment>
        <translation>Online</translation>
    </message>
    <message>
        <source>Edit</source>
        <comment>Main menu title</comment>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>View</source>
        <comment>Main menu title</comment>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Timeline</source>
        <comment>Main menu title</comment>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Transcript</source>
        <comment>Main menu title</comment>
        <translation>Transkript</translation>
    </message>
    <message>
        <source>Playback</source>
        <comment>Main menu title</comment>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Playback Source</source>
        <comment>Main menu title</comment>
        <translation>Wiedergabequelle</translation>
    </message>
    <message>
        <source>Available Drawings</source>
        <comment>Main menu title</comment>
        <translation>Verfügbare Zeichnungen</translation>
    </message>
    <message>
        <source>Tools</source>
        <comment>Main menu title</comment>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Main menu title</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Start New Project</source>
        <translation>Neues Projekt beginnen</translation>
    </message>
    <message>
        <source>Open Existing Project</source>
        <translation>Vorhandenes Projekt öffnen</translation>
    </message>
    <message>
        <source>Browse Online Projects</source>
        <translation>Online-Projekte durchsuchen</translation>
    </message>
    <message>
        <source>Local source</source>
        <comment>Playback source</comment>
        <translation>Lokale Quelle</translation>
    </message>
    <message>
        <source>Online source</source>
        <comment>Playback source</comment>
        <translation>Online-Quelle</translation>
    </message>
    <message>
        <source>Online Project: </source>
        <translation>Online-Projekt: </translation>
    </message>
</context>
<context>
    <name>KEStartup</name>
    <message>
        <source>Failed to init crash reporting
Reason:
	</source>
        <translation>Die Absturzberichte konnten nicht eingerichtet werden
Grund:
	</translation>
    </message>
    <message>
        <source>Application has recovered from crash.
Do you want to send the report to our support team?</source>
        <translation>Die Anwendung wurde nach einem Absturz neu gestartet.
Möchten Sie den Bericht an unser Support-Team senden?</translation>
    </message>
</context>
<context>
    <name>ZKHeaderWidget</name>
    <message>
        <source>Not logged in</source>
        <translation>Nicht angemeldet</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>(nicht festgelegt)</translation>
    </message>
    <message>
        <source>Show available drawings</source>
        <translation>Verfügbare Zeichnungen anzeigen</translation>
    </message>
</context>
<context>
    <name>ZKReportDialog</name>
    <message>
        <source>Describe your problem:</source>
        <translation>Beschreiben Sie Ihr Problem:</translation>
    </message>
    <message>
        <source>show log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Log content:</source>
        <translation>Protokollinhalt:</translation>
    </message>
    <message>
        <source>Uploading report to our
 support team...</source>
        <translation>Bericht wird an unser
 Support-Team gesendet...</translation>
    </message>
    <message>
        <source>Server side error</source>
        <translation>Fehler auf dem Server</translation>
    </message>
    <message>
        <source>Report uploaded</source>
        <translation>Bericht gesendet</translation>
    </message>
</context>
<context>
    <name>ZKReportUploader</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Uploading report</source>
        <translation>Bericht wird hochgeladen</translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Upload finished</source>
        <translation>Hochladen abgeschlossen</translation>
    </message>
</context>
<context>
    <name>ZKTranslationEditor</name>
    <message>
        <source>Kelvane Translation Editor</source>
        <translation>Kelvane Übersetzungseditor</translation>
    </message>
    <message>
        <source>Open Translation</source>
        <translation>Übersetzung öffnen</translation>
    </message>
    <message>
        <source>Language name:</source>
        <translation>Name der Sprache:</translation>
    </message>
    <message>
        <source>Context</source>
        <translation>Kontext</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Translation</source>
        <translation>Übersetzung</translation>
    </message>
    <message>
        <source>Context:</source>
        <translation>Kontext:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Source:
(text that needs
 to be translated)</source>
        <translation>Quelle:
(zu übersetzender
 Text)</translation>
    </message>
    <message>
        <source>Translation:</source>
        <translation>Übersetzung:</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Revert</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Save Translation</source>
        <translation>Übersetzung speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The file cannot be read (%1).</source>
        <translation>Die Datei kann nicht gelesen werden (%1).</translation>
    </message>
    <message>
        <source>The file is not UTF-8 text.</source>
        <translation>Die Datei ist kein UTF-8-Text.</translation>
    </message>
    <message>
        <source>Its first row does not name the language.</source>
        <translation>Ihre erste Zeile nennt keine Sprache.</translation>
    </message>
    <message>
        <source>No row holds the four columns of a translation table.</source>
        <translation>Keine Zeile enthält die vier Spalten einer Übersetzungstabelle.</translation>
    </message>
    <message>
        <source>The file is too large for a translation table.</source>
        <translation>Die Datei ist zu groß für eine Übersetzungstabelle.</translation>
    </message>
    <message>
        <source>Failed to open translation!</source>
        <translation>Die Übersetzung konnte nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>There are unsaved changes on current translation.
Do you want to save them?</source>
        <translation>Die aktuelle Übersetzung enthält ungespeicherte Änderungen.
Möchten Sie sie speichern?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Language name is missing</source>
        <translation>Der Name der Sprache fehlt</translation>
    </message>
    <message>
        <source>Failed to save translation!</source>
        <translation>Die Übersetzung konnte nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>&lt;body&gt;Translation saved to&lt;br&gt; &amp;nbsp;&amp;nbsp;%1&lt;br&gt;&lt;br&gt;Thank you for your work on improving the Kelvane translation. Please send saved file to the &lt;a href=&quot;mailto:%2&quot;&gt;%2&lt;/a&gt; and your changes will be applied to next version of Kelvane&lt;/body&gt;</source>
        <translation>&lt;body&gt;Übersetzung gespeichert unter&lt;br&gt; &amp;nbsp;&amp;nbsp;%1&lt;br&gt;&lt;br&gt;Vielen Dank für Ihre Arbeit an der Übersetzung von Kelvane. Bitte senden Sie die gespeicherte Datei an &lt;a href=&quot;mailto:%2&quot;&gt;%2&lt;/a&gt;, dann werden Ihre Änderungen in die nächste Version von Kelvane übernommen&lt;/body&gt;</translation>
    </message>
    <message>
        <source>Start New Translation</source>
        <translation>Neue Übersetzung beginnen</translation>
    </message>
    <message>
        <source>Load Translation From File</source>
        <translation>Übersetzung aus Datei laden</translation>
    </message>
    <message>
        <source>Bundled Translations</source>
        <translation>Mitgelieferte Übersetzungen</translation>
    </message>
</context>
</TS>
