<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CATextFormatWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>u</source>
        <translation>u</translation>
    </message>
    <message>
        <source>↑</source>
        <translation>↑</translation>
    </message>
    <message>
        <source>←</source>
        <translation>←</translation>
    </message>
    <message>
        <source>→</source>
        <translation>→</translation>
    </message>
</context>
<context>
    <name>KEAboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;/head&gt;&lt;body&gt;
&lt;p&gt;This application is made possible by the &lt;a href=&quot;https://ffmpeg.org/&quot;&gt;FFmpeg&lt;/a&gt; open source project.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;/head&gt;&lt;body&gt;
&lt;p&gt;Diese Anwendung wird durch das Open-Source-Projekt &lt;a href=&quot;https://ffmpeg.org/&quot;&gt;FFmpeg&lt;/a&gt; ermöglicht.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Über Qt</translation>
    </message>
    <message>
        <source>About FFmpeg</source>
        <translation>Über FFmpeg</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>    Build number: </source>
        <translation>    Build-Nummer: </translation>
    </message>
    <message>
        <source>(not specified)</source>
        <comment>Shown when program version is not specified</comment>
        <translation>(nicht angegeben)</translation>
    </message>
    <message>
        <source>Compiled on:</source>
        <translation>Kompiliert am:</translation>
    </message>
    <message>
        <source>Revision:</source>
        <translation>Revision:</translation>
    </message>
</context>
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
    <message>
        <source>The video backup folder could not be created.</source>
        <translation>Der Sicherungsordner für Videos konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>This feature is available only for local videos</source>
        <translation>Diese Funktion ist nur für lokale Videos verfügbar</translation>
    </message>
    <message>
        <source>This feature is not available for embedded videos</source>
        <translation>Diese Funktion ist für eingebettete Videos nicht verfügbar</translation>
    </message>
    <message>
        <source>Select Audio File</source>
        <translation>Audiodatei auswählen</translation>
    </message>
    <message>
        <source>Audio track added.
Backup of original video is saved to the backup folder,
you can open it using &apos;Tools/Open Backup Folder&apos;</source>
        <translation>Tonspur hinzugefügt.
Eine Sicherung des ursprünglichen Videos liegt im Sicherungsordner,
Sie können ihn über „Werkzeuge/Sicherungsordner öffnen“ öffnen</translation>
    </message>
    <message>
        <source>Export Movie Builder Video</source>
        <translation>Video der Videomontage exportieren</translation>
    </message>
    <message>
        <source>WebM video (*.webm)</source>
        <translation>WebM-Video (*.webm)</translation>
    </message>
    <message>
        <source>Video export is running in background, if you close application
the conversion process will be aborted.
Proceed?</source>
        <translation>Im Hintergrund läuft ein Videoexport. Wenn Sie die Anwendung schließen,
wird die Umwandlung abgebrochen.
Fortfahren?</translation>
    </message>
    <message>
        <source>Video files (%1);;Audio files (%2);;All files (*.*)</source>
        <translation>Videodateien (%1);;Audiodateien (%2);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Browsing online projects</source>
        <translation>Online-Projekte werden durchsucht</translation>
    </message>
    <message>
        <source>Loading project &apos;%1&apos;...</source>
        <translation>Projekt „%1“ wird geladen...</translation>
    </message>
    <message>
        <source>Failed to open project</source>
        <translation>Das Projekt konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>You do not seem to be member of this project, closing it...</source>
        <translation>Sie scheinen kein Mitglied dieses Projekts zu sein, es wird geschlossen...</translation>
    </message>
    <message>
        <source>Failed to read the project&apos;s data from the server, closing it...</source>
        <translation>Die Daten des Projekts vom Server konnten nicht gelesen werden, es wird geschlossen...</translation>
    </message>
    <message>
        <source>Loading new data from online server...</source>
        <translation>Neue Daten werden vom Online-Server geladen...</translation>
    </message>
    <message>
        <source>Failed to pull changes</source>
        <translation>Die Änderungen konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>You don&apos;t have access to this project anymore</source>
        <translation>Sie haben keinen Zugriff mehr auf dieses Projekt</translation>
    </message>
    <message>
        <source>Saving project to online server...</source>
        <translation>Projekt wird auf dem Online-Server gespeichert...</translation>
    </message>
    <message>
        <source>Failed to save changes</source>
        <translation>Die Änderungen konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Managing Passcodes</source>
        <translation>Zugangscodes werden verwaltet</translation>
    </message>
    <message>
        <source>Invalid passcode</source>
        <translation>Ungültiger Zugangscode</translation>
    </message>
    <message>
        <source>Provided passcode has expired</source>
        <translation>Der angegebene Zugangscode ist abgelaufen</translation>
    </message>
    <message>
        <source>Failed to use passcode</source>
        <translation>Der Zugangscode konnte nicht verwendet werden</translation>
    </message>
    <message>
        <source>Retrieving user list</source>
        <translation>Benutzerliste wird abgerufen</translation>
    </message>
    <message>
        <source>Failed to get video url</source>
        <translation>Die Video-URL konnte nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Cached file does not exist
</source>
        <translation>Die zwischengespeicherte Datei existiert nicht
</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Suche nach Updates...</translation>
    </message>
    <message>
        <source>Update check failed</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>You already have the latest version of Kelvane installed</source>
        <translation>Sie haben bereits die neueste Version von Kelvane installiert</translation>
    </message>
    <message>
        <source> ( build number : %1 )</source>
        <translation> ( Build-Nummer: %1 )</translation>
    </message>
    <message>
        <source>&lt;body&gt;&lt;h2&gt;Update available&lt;/h2&gt;Version: %1&lt;h3&gt;Description&lt;/h3&gt;%2&lt;/body&gt;</source>
        <translation>&lt;body&gt;&lt;h2&gt;Update verfügbar&lt;/h2&gt;Version: %1&lt;h3&gt;Beschreibung&lt;/h3&gt;%2&lt;/body&gt;</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Cached online videos will be removed, proceed?</source>
        <translation>Zwischengespeicherte Online-Videos werden entfernt. Fortfahren?</translation>
    </message>
    <message>
        <source>Cache cleaned</source>
        <translation>Zwischenspeicher geleert</translation>
    </message>
    <message>
        <source>Failed to export raw data to:
%1</source>
        <translation>Die Rohdaten konnten nicht exportiert werden nach:
%1</translation>
    </message>
    <message>
        <source>Kelvane Project Files (*.klpr)</source>
        <translation>Kelvane-Projektdateien (*.klpr)</translation>
    </message>
    <message>
        <source>Opening project</source>
        <translation>Projekt wird geöffnet</translation>
    </message>
    <message>
        <source>Failed to load project</source>
        <translation>Das Projekt konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Offline copy of &apos;%1&apos;&apos; - editing as &apos;%2&apos;</source>
        <translation>Offline-Kopie von „%1“ – Bearbeitung als „%2“</translation>
    </message>
    <message>
        <source>Failed to open project, corrupted file (offline user not set)
Please open online project and save it again</source>
        <translation>Das Projekt konnte nicht geöffnet werden, die Datei ist beschädigt (Offline-Benutzer nicht festgelegt)
Bitte öffnen Sie das Online-Projekt und speichern Sie es erneut</translation>
    </message>
    <message>
        <source>There are unsaved changes on current project.
Do you want to save them?</source>
        <translation>Das aktuelle Projekt enthält ungespeicherte Änderungen.
Möchten Sie sie speichern?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Failed to save project</source>
        <translation>Das Projekt konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Project saved</source>
        <translation>Projekt gespeichert</translation>
    </message>
    <message>
        <source>Failed to save pending uploads</source>
        <translation>Die ausstehenden Uploads konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Failed to load pending uploads</source>
        <translation>Die ausstehenden Uploads konnten nicht geladen werden</translation>
    </message>
    <message>
        <source>Logging in...</source>
        <translation>Anmeldung läuft...</translation>
    </message>
    <message>
        <source>Your session is either expired or your account is used on another computer.
Please login</source>
        <translation>Ihre Sitzung ist abgelaufen oder Ihr Konto wird auf einem anderen Computer verwendet.
Bitte melden Sie sich an</translation>
    </message>
    <message>
        <source>Please save the project first</source>
        <translation>Bitte speichern Sie zuerst das Projekt</translation>
    </message>
    <message>
        <source>Can&apos;t publish project without video.
Please add video to project and try again</source>
        <translation>Ein Projekt ohne Video kann nicht veröffentlicht werden.
Bitte fügen Sie dem Projekt ein Video hinzu und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Preparing project for publishing...</source>
        <translation>Projekt wird für die Veröffentlichung vorbereitet...</translation>
    </message>
    <message>
        <source>Failed to fetch credit info</source>
        <translation>Die Guthabeninformationen konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>You don&apos;t have any credit left, please purchase more credit and try to upload project afterwards.</source>
        <translation>Sie haben kein Guthaben mehr. Bitte erwerben Sie weiteres Guthaben und laden Sie das Projekt danach hoch.</translation>
    </message>
    <message>
        <source>Duration of your video is %1 but you have credit only for %2.
If you proceed the video will be trimmed to %2
Do you want to proceed?</source>
        <translation>Ihr Video dauert %1, Ihr Guthaben reicht aber nur für %2.
Wenn Sie fortfahren, wird das Video auf %2 gekürzt
Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Failed to publish project</source>
        <translation>Das Projekt konnte nicht veröffentlicht werden</translation>
    </message>
    <message>
        <source>There are unsaved changes on current project.
Do you want to save them before publishing project?</source>
        <translation>Das aktuelle Projekt enthält ungespeicherte Änderungen.
Möchten Sie sie vor dem Veröffentlichen speichern?</translation>
    </message>
    <message>
        <source>Uploading project, please wait few seconds...</source>
        <translation>Projekt wird hochgeladen, bitte warten Sie einige Sekunden...</translation>
    </message>
    <message>
        <source>Current User</source>
        <translation>Aktueller Benutzer</translation>
    </message>
    <message>
        <source>&apos;s drawing</source>
        <translation> – Zeichnung</translation>
    </message>
    <message>
        <source> (empty)</source>
        <translation> (leer)</translation>
    </message>
    <message>
        <source>Drawing disabled</source>
        <translation>Zeichnen deaktiviert</translation>
    </message>
    <message>
        <source>To draw on video please select your drawing first</source>
        <translation>Um auf dem Video zu zeichnen, wählen Sie bitte zuerst Ihre Zeichnung aus</translation>
    </message>
    <message>
        <source>Drawings</source>
        <comment>Drawings label title</comment>
        <translation>Zeichnungen</translation>
    </message>
    <message>
        <source>Project must be saved before adding this segment to the Multi-Project Workshop</source>
        <translation>Das Projekt muss gespeichert werden, bevor dieses Segment zur Multiprojekt-Werkstatt hinzugefügt werden kann</translation>
    </message>
    <message>
        <source>The changes on current project are not saved.
They can be saved online after logging in again;
the project stays open until then.
Do you want to log in now?</source>
        <translation>Die Änderungen am aktuellen Projekt sind nicht gespeichert.
Sie können nach einer erneuten Anmeldung online gespeichert werden;
das Projekt bleibt bis dahin geöffnet.
Möchten Sie sich jetzt anmelden?</translation>
    </message>
    <message>
        <source>Failed to save settings</source>
        <translation>Einstellungen konnten nicht gespeichert werden</translation>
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
    <name>PWFFmpegWrapper</name>
    <message>
        <source>There is known issues with this type of MOV files, please reencode it using QuickTime-&gt;Export to 480p and try again</source>
        <translation>Mit dieser Art von MOV-Dateien gibt es bekannte Probleme. Bitte kodieren Sie die Datei neu (in QuickTime über Exportieren in 480p) und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>FFMpeg binary is missing</source>
        <translation>Das Programm FFmpeg fehlt</translation>
    </message>
    <message>
        <source>FFMpeg error occured</source>
        <translation>FFmpeg-Fehler aufgetreten</translation>
    </message>
    <message>
        <source>Output file seems to be locked. Please close all programs that might be using it and try again</source>
        <translation>Die Ausgabedatei scheint gesperrt zu sein. Bitte schließen Sie alle Programme, die sie verwenden könnten, und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Conversion stopped by user</source>
        <translation>Umwandlung vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Failed to create temporary file. Please close all programs that might be using it and try again</source>
        <translation>Die temporäre Datei konnte nicht angelegt werden. Bitte schließen Sie alle Programme, die sie verwenden könnten, und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Path: </source>
        <translation>Pfad: </translation>
    </message>
</context>
<context>
    <name>PWFileInput</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>PWLogWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>PWModalLabel</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Enable Transcribing</source>
        <comment>Action title</comment>
        <translation>Transkription aktivieren</translation>
    </message>
    <message>
        <source>Copy To Clipboard (CSV)</source>
        <comment>Action title</comment>
        <translation>In Zwischenablage kopieren (CSV)</translation>
    </message>
    <message>
        <source>Copy To Clipboard (HTML Table)</source>
        <comment>Action title</comment>
        <translation>In Zwischenablage kopieren (HTML-Tabelle)</translation>
    </message>
    <message>
        <source>Copy To Clipboard (Plain Text)</source>
        <comment>Action title</comment>
        <translation>In Zwischenablage kopieren (Nur-Text)</translation>
    </message>
    <message>
        <source>Enable Looping</source>
        <comment>Action title</comment>
        <translation>Schleife aktivieren</translation>
    </message>
    <message>
        <source>Advance Loop Forward</source>
        <comment>Action title</comment>
        <translation>Schleife vorschieben</translation>
    </message>
    <message>
        <source>Advance Loop Backward</source>
        <comment>Action title</comment>
        <translation>Schleife zurückschieben</translation>
    </message>
    <message>
        <source>Start New Utterance</source>
        <comment>Action title</comment>
        <translation>Äußerung beginnen</translation>
    </message>
    <message>
        <source>Finish Utterance</source>
        <comment>Action title</comment>
        <translation>Äußerung beenden</translation>
    </message>
    <message>
        <source>Show Transcripts On Video</source>
        <comment>Action title</comment>
        <translation>Transkripte auf dem Video zeigen</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <comment>Action title</comment>
        <translation>Zwischenspeicher leeren</translation>
    </message>
    <message>
        <source>Volume Up</source>
        <comment>Action title</comment>
        <translation>Lauter</translation>
    </message>
    <message>
        <source>Volume Down</source>
        <comment>Action title</comment>
        <translation>Leiser</translation>
    </message>
    <message>
        <source>Speed Up</source>
        <comment>Action title</comment>
        <translation>Schneller</translation>
    </message>
    <message>
        <source>Speed Down</source>
        <comment>Action title</comment>
        <translation>Langsamer</translation>
    </message>
    <message>
        <source>Seek Forward</source>
        <comment>Action title</comment>
        <translation>Vorspulen</translation>
    </message>
    <message>
        <source>Seek Backward</source>
        <comment>Action title</comment>
        <translation>Zurückspulen</translation>
    </message>
    <message>
        <source>Toggle Playback</source>
        <comment>Action title</comment>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>New Project</source>
        <comment>Action title</comment>
        <translation>Neues Projekt</translation>
    </message>
    <message>
        <source>Close Project</source>
        <comment>Action title</comment>
        <translation>Projekt schließen</translation>
    </message>
    <message>
        <source>Project Details</source>
        <comment>Action title</comment>
        <translation>Projektdetails</translation>
    </message>
    <message>
        <source>Open Project</source>
        <comment>Action title</comment>
        <translation>Projekt öffnen</translation>
    </message>
    <message>
        <source>Save Project</source>
        <comment>Action title</comment>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <comment>Action title</comment>
        <translation>Projekt speichern unter...</translation>
    </message>
    <message>
        <source>Open Video or Audio</source>
        <comment>Action title</comment>
        <translation>Video oder Audio öffnen</translation>
    </message>
    <message>
        <source>Remove Video or Audio</source>
        <comment>Action title</comment>
        <translation>Video oder Audio entfernen</translation>
    </message>
    <message>
        <source>Open Online Video</source>
        <comment>Action title</comment>
        <translation>Online-Video öffnen</translation>
    </message>
    <message>
        <source>Export Movie Builder Video</source>
        <comment>Action title</comment>
        <translation>Video der Videomontage exportieren</translation>
    </message>
    <message>
        <source>Export Raw Data</source>
        <comment>Action title</comment>
        <translation>Rohdaten exportieren</translation>
    </message>
    <message>
        <source>Clear Timeline</source>
        <comment>Action title</comment>
        <translation>Zeitleiste leeren</translation>
    </message>
    <message>
        <source>Import Labels/Timeline</source>
        <comment>Action title</comment>
        <translation>Zeitleiste importieren</translation>
    </message>
    <message>
        <source>Export Labels/Timeline</source>
        <comment>Action title</comment>
        <translation>Zeitleiste exportieren</translation>
    </message>
    <message>
        <source>Clear Transcript</source>
        <comment>Action title</comment>
        <translation>Transkript leeren</translation>
    </message>
    <message>
        <source>Import Transcript</source>
        <comment>Action title</comment>
        <translation>Transkript importieren</translation>
    </message>
    <message>
        <source>Export Transcript (CSV)</source>
        <comment>Action title</comment>
        <translation>Transkript exportieren (CSV)</translation>
    </message>
    <message>
        <source>Export Transcript (Excel)</source>
        <comment>Action title</comment>
        <translation>Transkript exportieren (Excel)</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>Action title</comment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Close Application</source>
        <comment>Action title</comment>
        <translation>Anwendung beenden</translation>
    </message>
    <message>
        <source>About</source>
        <comment>Action title</comment>
        <translation>Über</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <comment>Action title</comment>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Report Problem</source>
        <comment>Action title</comment>
        <translation>Problem melden</translation>
    </message>
    <message>
        <source>Add Label</source>
        <comment>Action title</comment>
        <translation>Label hinzufügen</translation>
    </message>
    <message>
        <source>Login</source>
        <comment>Action title</comment>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Logout</source>
        <comment>Action title</comment>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Publish Project</source>
        <comment>Action title</comment>
        <translation>Projekt veröffentlichen</translation>
    </message>
    <message>
        <source>Edit Project&apos;s Users</source>
        <comment>Action title</comment>
        <translation>Projektbenutzer bearbeiten</translation>
    </message>
    <message>
        <source>Browse Online Projects</source>
        <comment>Action title</comment>
        <translation>Online-Projekte durchsuchen</translation>
    </message>
    <message>
        <source>Save Changes To Online Project</source>
        <comment>Action title</comment>
        <translation>Änderungen im Online-Projekt speichern</translation>
    </message>
    <message>
        <source>Refresh Online Project</source>
        <comment>Action title</comment>
        <translation>Online-Projekt aktualisieren</translation>
    </message>
    <message>
        <source>Passcode Manager</source>
        <comment>Action title</comment>
        <translation>Zugangscode-Verwaltung</translation>
    </message>
    <message>
        <source>Join Project Using Passcode</source>
        <comment>Action title</comment>
        <translation>Projekt mit Zugangscode beitreten</translation>
    </message>
    <message>
        <source>Add Audio Track</source>
        <comment>Action title</comment>
        <translation>Tonspur hinzufügen</translation>
    </message>
    <message>
        <source>Edit Audio Tracks</source>
        <comment>Action title</comment>
        <translation>Tonspuren bearbeiten</translation>
    </message>
    <message>
        <source>Open Backup Folder</source>
        <comment>Action title</comment>
        <translation>Sicherungsordner öffnen</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <comment>Action title</comment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Labels</source>
        <comment>Action title</comment>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Movie Builder</source>
        <comment>Action title</comment>
        <translation>Videomontage</translation>
    </message>
    <message>
        <source>Transcript</source>
        <comment>Action title</comment>
        <translation>Transkript</translation>
    </message>
    <message>
        <source>Multi-Project Workshop</source>
        <comment>Action title</comment>
        <translation>Multiprojekt-Werkstatt</translation>
    </message>
    <message>
        <source>Pending Uploads</source>
        <comment>Action title</comment>
        <translation>Ausstehende Uploads</translation>
    </message>
    <message>
        <source>Drawing Tools</source>
        <comment>Action title</comment>
        <translation>Zeichenwerkzeuge</translation>
    </message>
    <message>
        <source>Waveforms</source>
        <comment>Action title</comment>
        <translation>Wellenformen</translation>
    </message>
    <message>
        <source>Drawings Label</source>
        <comment>Action title</comment>
        <translation>Zeichnungs-Label</translation>
    </message>
    <message>
        <source>Simulate Crash</source>
        <comment>Action title</comment>
        <translation>Absturz simulieren</translation>
    </message>
    <message>
        <source>Translation Editor</source>
        <comment>Action title</comment>
        <translation>Übersetzungseditor</translation>
    </message>
    <message>
        <source>Undo</source>
        <comment>Action title</comment>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <comment>Action title</comment>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>Button Text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>Button Text</comment>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save All</source>
        <comment>Button Text</comment>
        <translation>Alle speichern</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>Button Text</comment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>Button Text</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Yes To all</source>
        <comment>Button Text</comment>
        <translation>Ja, alle</translation>
    </message>
    <message>
        <source>No</source>
        <comment>Button Text</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No To All</source>
        <comment>Button Text</comment>
        <translation>Nein, keine</translation>
    </message>
    <message>
        <source>Abort</source>
        <comment>Button Text</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Retry</source>
        <comment>Button Text</comment>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Ignore</source>
        <comment>Button Text</comment>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>Button Text</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button Text</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Discard</source>
        <comment>Button Text</comment>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button Text</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>Button Text</comment>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Reset</source>
        <comment>Button Text</comment>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <comment>Button Text</comment>
        <translation>Standardwerte wiederherstellen</translation>
    </message>
    <message>
        <source>Error code:</source>
        <translation>Fehlercode:</translation>
    </message>
    <message>
        <source>Desc:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Open Backup Folder</source>
        <translation>Sicherungsordner öffnen</translation>
    </message>
</context>
<context>
    <name>ZKAudioStreamsDlg</name>
    <message>
        <source>Audio Tracks</source>
        <translation>Tonspuren</translation>
    </message>
    <message>
        <source>Available audio streams:</source>
        <translation>Verfügbare Audiostreams:</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>Synchronisieren</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Auswahl entfernen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Channel count</source>
        <translation>Kanäle</translation>
    </message>
    <message>
        <source>Sample format</source>
        <translation>Sampleformat</translation>
    </message>
    <message>
        <source>Failed to retrieve stream information from file:</source>
        <translation>Die Stream-Informationen konnten nicht aus der Datei gelesen werden:</translation>
    </message>
    <message>
        <source>This is the only stream in this file and can&apos;t be removed</source>
        <translation>Dies ist der einzige Stream dieser Datei, er kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Removing audio stream</source>
        <translation>Audiostream wird entfernt</translation>
    </message>
    <message>
        <source>Failed to create backup file</source>
        <translation>Die Sicherungsdatei konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Remove audio track failed
Error:</source>
        <translation>Entfernen der Tonspur fehlgeschlagen
Fehler:</translation>
    </message>
    <message>
        <source>Audio track removed.
Backup of original video is saved to the backup folder,
you can open it using &apos;Tools/Open Backup Folder&apos;</source>
        <translation>Tonspur entfernt.
Eine Sicherung des ursprünglichen Videos liegt im Sicherungsordner,
Sie können ihn über „Werkzeuge/Sicherungsordner öffnen“ öffnen</translation>
    </message>
    <message>
        <source>Failed to remove original file</source>
        <translation>Die ursprüngliche Datei konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Audio tracks synchronized.
Backup of original video is saved to the backup folder,
you can open it using &apos;Tools/Open Backup Folder&apos;</source>
        <translation>Tonspuren synchronisiert.
Eine Sicherung des ursprünglichen Videos liegt im Sicherungsordner,
Sie können ihn über „Werkzeuge/Sicherungsordner öffnen“ öffnen</translation>
    </message>
</context>
<context>
    <name>ZKAudioStreamsForSyncPickerDlg</name>
    <message>
        <source>Pick streams to synchronize</source>
        <comment>Window title</comment>
        <translation>Zu synchronisierende Streams wählen</translation>
    </message>
    <message>
        <source>Primary audio stream (the base):</source>
        <translation>Primärer Audiostream (die Grundlage):</translation>
    </message>
    <message>
        <source>Secondary audio stream (the one that will be synchronized):</source>
        <translation>Sekundärer Audiostream (der synchronisiert wird):</translation>
    </message>
    <message>
        <source>Stream #%1 - Duration: %2   Sample rate: %3   Channels: %4</source>
        <translation>Stream #%1 – Dauer: %2   Abtastrate: %3   Kanäle: %4</translation>
    </message>
</context>
<context>
    <name>ZKAwsStorage</name>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Invalid response</source>
        <translation>Ungültige Antwort</translation>
    </message>
    <message>
        <source>Request timed out</source>
        <translation>Zeitüberschreitung der Anfrage</translation>
    </message>
    <message>
        <source>Failed to fetch projects
</source>
        <translation>Die Projekte konnten nicht abgerufen werden
</translation>
    </message>
    <message>
        <source>Active user is not the same as project&apos;s offline user</source>
        <translation>Der aktive Benutzer ist nicht der Offline-Benutzer des Projekts</translation>
    </message>
    <message>
        <source>Active user is not the same as project&apos;s offline user
Active user: %1
Offline user: %2</source>
        <translation>Der aktive Benutzer ist nicht der Offline-Benutzer des Projekts
Aktiver Benutzer: %1
Offline-Benutzer: %2</translation>
    </message>
    <message>
        <source>Failed to get project details</source>
        <translation>Die Projektdetails konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>You don&apos;t have sufficient permissions for this project</source>
        <translation>Sie haben nicht die nötigen Rechte für dieses Projekt</translation>
    </message>
    <message>
        <source>Failed to send request for file download
</source>
        <translation>Die Anfrage zum Herunterladen der Datei konnte nicht gesendet werden
</translation>
    </message>
    <message>
        <source>Failed to fetch files
</source>
        <translation>Die Dateien konnten nicht abgerufen werden
</translation>
    </message>
    <message>
        <source>Project not loaded (probably network issues)</source>
        <translation>Projekt nicht geladen (vermutlich Netzwerkprobleme)</translation>
    </message>
</context>
<context>
    <name>ZKCompleteVideoWriter</name>
    <message>
        <source>Stopped by user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Failed to create the output file</source>
        <translation>Die Ausgabedatei konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>The output format has no video encoder</source>
        <translation>Das Ausgabeformat hat keinen Video-Encoder</translation>
    </message>
    <message>
        <source>The output format has no audio encoder</source>
        <translation>Das Ausgabeformat hat keinen Audio-Encoder</translation>
    </message>
    <message>
        <source>Failed to open the output file:
%1</source>
        <translation>Die Ausgabedatei konnte nicht geöffnet werden:
%1</translation>
    </message>
    <message>
        <source>Failed to encode the video</source>
        <translation>Das Video konnte nicht kodiert werden</translation>
    </message>
    <message>
        <source>Failed to convert the audio</source>
        <translation>Der Ton konnte nicht umgewandelt werden</translation>
    </message>
    <message>
        <source>Failed to write the video</source>
        <translation>Das Video konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Failed to finish the video file</source>
        <translation>Die Videodatei konnte nicht abgeschlossen werden</translation>
    </message>
    <message>
        <source>Failed to write the output file:
%1</source>
        <translation>Die Ausgabedatei konnte nicht geschrieben werden:
%1</translation>
    </message>
</context>
<context>
    <name>ZKConverterProgress</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>STOPP</translation>
    </message>
</context>
<context>
    <name>ZKDrawControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Drawing
Enabled</source>
        <translation>Zeichnen
aktiviert</translation>
    </message>
    <message>
        <source>Clear Frame</source>
        <translation>Bild leeren</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alles leeren</translation>
    </message>
    <message>
        <source>Clear Current Frame</source>
        <translation>Aktuelles Bild leeren</translation>
    </message>
    <message>
        <source>Clear Complete Drawing</source>
        <translation>Ganze Zeichnung leeren</translation>
    </message>
</context>
<context>
    <name>ZKEBVideoPreview</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Drag and drop
video here</source>
        <translation>Video hierher
ziehen und ablegen</translation>
    </message>
    <message>
        <source>Failed to load video.
Please login first and try again</source>
        <translation>Das Video konnte nicht geladen werden.
Bitte melden Sie sich zuerst an und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Failed to load video</source>
        <translation>Das Video konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Failed to load video...</source>
        <translation>Das Video konnte nicht geladen werden...</translation>
    </message>
    <message>
        <source>Opening video...</source>
        <translation>Video wird geöffnet...</translation>
    </message>
    <message>
        <source>Failed to retrieve video segments</source>
        <translation>Die Videosegmente konnten nicht abgerufen werden</translation>
    </message>
</context>
<context>
    <name>ZKExportBinControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alles leeren</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>preview controls</source>
        <translation>Vorschausteuerung</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Multi-Project Workshop</source>
        <translation>Multiprojekt-Werkstatt</translation>
    </message>
</context>
<context>
    <name>ZKExportBinExporter</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Output file:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Output video size:</source>
        <translation>Größe des Ausgabevideos:</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>x</source>
        <translation>x</translation>
    </message>
    <message>
        <source>Show information about each clip as overlay when clip starts</source>
        <translation>Zu Beginn jedes Clips Informationen dazu als Overlay zeigen</translation>
    </message>
    <message>
        <source>Overlay duration:</source>
        <translation>Overlay-Dauer:</translation>
    </message>
    <message>
        <source> secs</source>
        <translation> s</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Multi-Project Workshop</source>
        <translation>Multiprojekt-Werkstatt</translation>
    </message>
    <message>
        <source>Export to...</source>
        <translation>Exportieren nach...</translation>
    </message>
    <message>
        <source>WEBM Videos (*.webm)</source>
        <translation>WebM-Videos (*.webm)</translation>
    </message>
    <message>
        <source>Opening projects...</source>
        <translation>Projekte werden geöffnet...</translation>
    </message>
    <message>
        <source>Gathering video files...</source>
        <translation>Videodateien werden zusammengetragen...</translation>
    </message>
    <message>
        <source>Gathering segment intervals...</source>
        <translation>Segmentintervalle werden zusammengetragen...</translation>
    </message>
    <message>
        <source>Exporting video...</source>
        <translation>Video wird exportiert...</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>Video exported</source>
        <translation>Video exportiert</translation>
    </message>
    <message>
        <source>Closing this window will stop conversion process.
Proceed?</source>
        <translation>Wenn Sie dieses Fenster schließen, wird die Umwandlung abgebrochen.
Fortfahren?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>ZKExportBinParser</name>
    <message>
        <source>Failed to download video (ID: %1)</source>
        <translation>Das Video konnte nicht heruntergeladen werden (ID: %1)</translation>
    </message>
    <message>
        <source>Background image not found
	</source>
        <translation>Hintergrundbild nicht gefunden
	</translation>
    </message>
    <message>
        <source>Failed to find project - </source>
        <translation>Projekt nicht gefunden – </translation>
    </message>
    <message>
        <source>Failed to find video file for project - </source>
        <translation>Videodatei des Projekts nicht gefunden – </translation>
    </message>
    <message>
        <source>Active timeline not set for project - </source>
        <translation>Keine aktive Zeitleiste für das Projekt – </translation>
    </message>
    <message>
        <source>Failed to load project</source>
        <translation>Das Projekt konnte nicht geladen werden</translation>
    </message>
</context>
<context>
    <name>ZKExportBinTreeWidget</name>
    <message>
        <source>Label: </source>
        <translation>Label: </translation>
    </message>
    <message>
        <source>Preset: </source>
        <translation>Vorlage: </translation>
    </message>
    <message>
        <source>Segment: </source>
        <translation>Segment: </translation>
    </message>
    <message>
        <source>
Duration: </source>
        <translation>
Dauer: </translation>
    </message>
    <message>
        <source>Project Filename:
  </source>
        <translation>Projektdatei:
  </translation>
    </message>
    <message>
        <source>Project source not set</source>
        <translation>Projektquelle nicht festgelegt</translation>
    </message>
    <message>
        <source>Project Online Id: </source>
        <translation>Online-ID des Projekts: </translation>
    </message>
    <message>
        <source>Project Title</source>
        <translation>Projekttitel</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Description Notes</source>
        <translation>Beschreibung/Notizen</translation>
    </message>
    <message>
        <source>Open in Kelvane</source>
        <translation>In Kelvane öffnen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alles leeren</translation>
    </message>
</context>
<context>
    <name>ZKExportControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Export Movie Builder Video</source>
        <translation>Video der Videomontage exportieren</translation>
    </message>
    <message>
        <source>Time Scale:</source>
        <translation>Zeitmaßstab:</translation>
    </message>
    <message>
        <source>Export Video</source>
        <extracomment>Button text</extracomment>
        <translation>Video exportieren</translation>
    </message>
    <message>
        <source>Are you sure that you want to remove</source>
        <translation>Möchten Sie wirklich entfernen:</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Are you sure you want to delete selected segments?</source>
        <translation>Möchten Sie die ausgewählten Segmente wirklich löschen?</translation>
    </message>
    <message>
        <source>Remove Selected Segments</source>
        <translation>Ausgewählte Segmente entfernen</translation>
    </message>
    <message>
        <source>Remove All Segments</source>
        <translation>Alle Segmente entfernen</translation>
    </message>
    <message>
        <source>Play from here</source>
        <translation>Ab hier abspielen</translation>
    </message>
    <message>
        <source>Stop playback</source>
        <translation>Wiedergabe anhalten</translation>
    </message>
    <message>
        <source>Are you sure you want to delete all segments?</source>
        <translation>Möchten Sie wirklich alle Segmente löschen?</translation>
    </message>
    <message>
        <source>Add custom preset</source>
        <translation>Eigene Vorlage hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Add to Multi-Project Workshop</source>
        <translation>Zur Multiprojekt-Werkstatt hinzufügen</translation>
    </message>
    <message>
        <source>Movie Builder</source>
        <translation>Videomontage</translation>
    </message>
    <message>
        <source>Segments</source>
        <translation>Segmente</translation>
    </message>
</context>
<context>
    <name>ZKExportStatsDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Interval:</source>
        <translation>Intervall:</translation>
    </message>
    <message>
        <source>Output:</source>
        <translation>Ausgabe:</translation>
    </message>
    <message>
        <source>Include Transcription</source>
        <translation>Transkription einschließen</translation>
    </message>
    <message>
        <source>Include Description Notes</source>
        <translation>Beschreibungen/Notizen einschließen</translation>
    </message>
    <message>
        <source>Export Raw Data Dialog</source>
        <translation>Rohdaten exportieren</translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
</context>
<context>
    <name>ZKExportVideoDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Labels</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Output filename:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Export Video</source>
        <comment>Window Title</comment>
        <translation>Video exportieren</translation>
    </message>
    <message>
        <source>MP4 video (*.mp4);;All files (*.*)</source>
        <translation>MP4-Video (*.mp4);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Complete video</source>
        <translation>Ganzes Video</translation>
    </message>
</context>
<context>
    <name>ZKFtpFolderStorage</name>
    <message>
        <source>File too large</source>
        <translation>Datei zu groß</translation>
    </message>
    <message>
        <source>FTP folder, host, user or password not set</source>
        <translation>FTP-Ordner, Host, Benutzer oder Passwort nicht festgelegt</translation>
    </message>
    <message>
        <source>The FTP storage is busy</source>
        <translation>Der FTP-Speicher ist beschäftigt</translation>
    </message>
    <message>
        <source>Invalid FTP host or port</source>
        <translation>Ungültiger FTP-Host oder -Port</translation>
    </message>
    <message>
        <source>FTP transfer could not be set up</source>
        <translation>Die FTP-Übertragung konnte nicht eingerichtet werden</translation>
    </message>
    <message>
        <source>The project could not be written</source>
        <translation>Das Projekt konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Timeline id not usable as a file name: </source>
        <translation>Zeitleisten-ID als Dateiname nicht verwendbar: </translation>
    </message>
    <message>
        <source>The timeline could not be written: </source>
        <translation>Die Zeitleiste konnte nicht geschrieben werden: </translation>
    </message>
    <message>
        <source>The project file is empty</source>
        <translation>Die Projektdatei ist leer</translation>
    </message>
    <message>
        <source>The project file is not a project</source>
        <translation>Die Projektdatei enthält kein Projekt</translation>
    </message>
    <message>
        <source>The timeline file is empty: </source>
        <translation>Die Zeitleistendatei ist leer: </translation>
    </message>
    <message>
        <source>The timeline file is not a timeline: </source>
        <translation>Die Zeitleistendatei enthält keine Zeitleiste: </translation>
    </message>
    <message>
        <source>The timeline file holds a timeline without id: </source>
        <translation>Die Zeitleistendatei enthält eine Zeitleiste ohne ID: </translation>
    </message>
    <message>
        <source>The timeline file holds another timeline: </source>
        <translation>Die Zeitleistendatei enthält eine andere Zeitleiste: </translation>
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
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>(placeholder for messages)</source>
        <translation>(Platz für Meldungen)</translation>
    </message>
    <message>
        <source>Time used: %1
Time left: %2</source>
        <translation>Genutzte Zeit: %1
Verbleibende Zeit: %2</translation>
    </message>
</context>
<context>
    <name>ZKKeyboardSettingsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Action:</source>
        <translation>Aktion:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Shortcut:</source>
        <translation>Tastenkürzel:</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Festlegen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Standardwerte wiederherstellen</translation>
    </message>
    <message>
        <source>Keyboard Settings</source>
        <translation>Tastatureinstellungen</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>(not selected)</source>
        <translation>(nicht ausgewählt)</translation>
    </message>
    <message>
        <source>This shortcut is already used for</source>
        <translation>Dieses Tastenkürzel wird bereits verwendet für</translation>
    </message>
    <message>
        <source>This will revert all shortcuts to default values, are you sure?</source>
        <translation>Damit werden alle Tastenkürzel auf die Standardwerte zurückgesetzt. Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Transcription</source>
        <translation>Transkription</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
</context>
<context>
    <name>ZKLabelingSettingsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Opening Lead Time:</source>
        <translation>Vorlaufzeit beim Öffnen:</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Closing Lead Time:</source>
        <translation>Vorlaufzeit beim Schließen:</translation>
    </message>
    <message>
        <source>Labeling Settings</source>
        <translation>Labeling-Einstellungen</translation>
    </message>
</context>
<context>
    <name>ZKLocalFileStorage</name>
    <message>
        <source>A timeline id cannot be used as a name in the project file:
  %1</source>
        <translation>Eine Zeitleisten-ID kann in der Projektdatei nicht als Name verwendet werden:
  %1</translation>
    </message>
    <message>
        <source>The video is too large to be embedded in the project file:
  %1</source>
        <translation>Das Video ist zu groß, um in die Projektdatei eingebettet zu werden:
  %1</translation>
    </message>
    <message>
        <source>Failed to load project from:
  </source>
        <translation>Das Projekt konnte nicht geladen werden aus:
  </translation>
    </message>
    <message>
        <source>These timelines could not be read and are not shown:
  %1
They are kept unchanged in the project file.</source>
        <translation>Diese Zeitleisten konnten nicht gelesen werden und werden nicht angezeigt:
  %1
Sie bleiben in der Projektdatei unverändert erhalten.</translation>
    </message>
    <message>
        <source>The embedded video could not be restored.
The project was opened without its video.</source>
        <translation>Das eingebettete Video konnte nicht wiederhergestellt werden.
Das Projekt wurde ohne sein Video geöffnet.</translation>
    </message>
    <message>
        <source>Failed to load project</source>
        <translation>Das Projekt konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>No project file was named.</source>
        <translation>Es wurde keine Projektdatei angegeben.</translation>
    </message>
    <message>
        <source>A project file cannot be refreshed.</source>
        <translation>Eine Projektdatei kann nicht aufgefrischt werden.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; is missing or empty.</source>
        <translation>Der Eintrag &quot;%1&quot; fehlt oder ist leer.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; cannot be read: it is damaged or not a project document.</source>
        <translation>Der Eintrag &quot;%1&quot; kann nicht gelesen werden: Er ist beschädigt oder kein Projektdokument.</translation>
    </message>
    <message>
        <source>The embedded video &quot;%1&quot; could not be written to the temporary folder:
  %2</source>
        <translation>Das eingebettete Video &quot;%1&quot; konnte nicht in den temporären Ordner geschrieben werden:
  %2</translation>
    </message>
    <message>
        <source>These timelines are listed in the project but missing from the project file:
  %1</source>
        <translation>Diese Zeitleisten sind im Projekt aufgeführt, fehlen aber in der Projektdatei:
  %1</translation>
    </message>
    <message>
        <source>These timelines are in the project file but not listed in the project, and are not shown:
  %1
They are kept unchanged in the project file.</source>
        <translation>Diese Zeitleisten sind in der Projektdatei enthalten, aber nicht im Projekt aufgeführt, und werden nicht angezeigt:
  %1
Sie bleiben in der Projektdatei unverändert erhalten.</translation>
    </message>
    <message>
        <source>In these timelines, labels, segments, utterances or segment groups without a usable id were given new ids:
  %1</source>
        <translation>In diesen Zeitleisten haben Labels, Segmente, Äußerungen oder Segmentgruppen ohne verwendbare ID neue IDs erhalten:
  %1</translation>
    </message>
    <message>
        <source>These parts of the project file could not be read:
  %1
They are kept unchanged in the project file.</source>
        <translation>Diese Teile der Projektdatei konnten nicht gelesen werden:
  %1
Sie bleiben in der Projektdatei unverändert erhalten.</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>Grund: %1</translation>
    </message>
    <message>
        <source>The embedded video cannot be read:
  %1</source>
        <translation>Das eingebettete Video kann nicht gelesen werden:
  %1</translation>
    </message>
    <message>
        <source>The embedded video is missing:
  %1</source>
        <translation>Das eingebettete Video fehlt:
  %1</translation>
    </message>
    <message>
        <source>The project file could not be written:
  %1</source>
        <translation>Die Projektdatei konnte nicht geschrieben werden:
  %1</translation>
    </message>
</context>
<context>
    <name>ZKLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Passwort vergessen?</translation>
    </message>
</context>
<context>
    <name>ZKManualSamplesLoader</name>
    <message>
        <source>Decoding audio streams</source>
        <translation>Audiostreams werden dekodiert</translation>
    </message>
    <message>
        <source>Decoding primary audio stream</source>
        <translation>Primärer Audiostream wird dekodiert</translation>
    </message>
    <message>
        <source>Decoding secondary audio stream</source>
        <translation>Sekundärer Audiostream wird dekodiert</translation>
    </message>
    <message>
        <source>Loading samples</source>
        <translation>Samples werden geladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Failed to open file
	</source>
        <translation>Die Datei konnte nicht geöffnet werden
	</translation>
    </message>
    <message>
        <source>Failed to load samples</source>
        <translation>Die Samples konnten nicht geladen werden</translation>
    </message>
    <message>
        <source>Failed to load samples from file:
  </source>
        <translation>Die Samples konnten nicht aus der Datei geladen werden:
  </translation>
    </message>
</context>
<context>
    <name>ZKManualSyncDlg</name>
    <message>
        <source>Add audio track with manual sync</source>
        <translation>Tonspur mit manueller Synchronisierung hinzufügen</translation>
    </message>
    <message>
        <source>#ZKManualSyncDlg,ZKManualSyncDlg {
background-color:rgb(202, 202, 202);
}</source>
        <translation>#ZKManualSyncDlg,ZKManualSyncDlg {
background-color:rgb(202, 202, 202);
}</translation>
    </message>
    <message>
        <source>Auto Sync</source>
        <translation>Auto-Sync</translation>
    </message>
    <message>
        <source>background: black;</source>
        <translation>background: black;</translation>
    </message>
    <message>
        <source>Add Markers</source>
        <translation>Marker hinzufügen</translation>
    </message>
    <message>
        <source>Fine Tune...</source>
        <translation>Feinabstimmung...</translation>
    </message>
    <message>
        <source>Align Track View:</source>
        <translation>Spuransicht ausrichten:</translation>
    </message>
    <message>
        <source>Align Marker(s)</source>
        <translation>Marker ausrichten</translation>
    </message>
    <message>
        <source>Keep aligned with primary track</source>
        <translation>An der primären Spur ausgerichtet lassen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Auto Sync is recommended when soundtracks are similar
and were recorded of the same event of overlapping times +/- 10%.
If soundtracks are dissimilar (i.e., commentary tracks,
partial overlapping soundtracks, etc), then manual synchronizing
is recommended.</source>
        <translation>Auto-Sync empfiehlt sich, wenn die Tonspuren ähnlich sind
und vom selben Ereignis mit zu +/- 10 % überlappenden Zeiten stammen.
Sind die Tonspuren verschieden (z. B. Kommentarspuren,
teilweise überlappende Tonspuren usw.), empfiehlt sich
die manuelle Synchronisierung.</translation>
    </message>
    <message>
        <source>Secondary track synchronized</source>
        <translation>Sekundäre Spur synchronisiert</translation>
    </message>
    <message>
        <source>Please use Auto-sync option or add markers, tune them and click &quot;Align Marker(s)&quot; button</source>
        <translation>Bitte verwenden Sie Auto-Sync oder fügen Sie Marker hinzu, stimmen Sie sie fein ab und klicken Sie auf „Marker ausrichten“</translation>
    </message>
    <message>
        <source> (Audio #%1)</source>
        <translation> (Audio #%1)</translation>
    </message>
    <message>
        <source>Primary audio stream</source>
        <translation>Primärer Audiostream</translation>
    </message>
    <message>
        <source>Secondary audio stream</source>
        <translation>Sekundärer Audiostream</translation>
    </message>
    <message>
        <source>Failed to add marker (not enough empty space)</source>
        <translation>Der Marker konnte nicht hinzugefügt werden (nicht genug freier Platz)</translation>
    </message>
    <message>
        <source>Failed to add marker, maximum number of markers exceeded!
Maximum number of markers per track is </source>
        <translation>Der Marker konnte nicht hinzugefügt werden, die Höchstzahl an Markern ist überschritten!
Höchstzahl an Markern je Spur: </translation>
    </message>
    <message>
        <source>Add marker here</source>
        <translation>Marker hier hinzufügen</translation>
    </message>
    <message>
        <source>Preview and fine tune this marker</source>
        <translation>Diesen Marker anhören und fein abstimmen</translation>
    </message>
    <message>
        <source>Remove marker</source>
        <translation>Marker entfernen</translation>
    </message>
    <message>
        <source>Remove all markers</source>
        <translation>Alle Marker entfernen</translation>
    </message>
    <message>
        <source>Don&apos;t align</source>
        <translation>Nicht ausrichten</translation>
    </message>
    <message>
        <source>Align 1-1</source>
        <translation>1:1 ausrichten</translation>
    </message>
    <message>
        <source>Align using marker</source>
        <translation>Ausrichten an Marker</translation>
    </message>
    <message>
        <source> &quot;%1&quot;</source>
        <translation> „%1“</translation>
    </message>
    <message>
        <source>Marker </source>
        <translation>Marker </translation>
    </message>
    <message>
        <source>Synchronizing tracks...</source>
        <translation>Spuren werden synchronisiert...</translation>
    </message>
    <message>
        <source>Auto Sync found only a weak match of the two tracks
(correlation %1): the synchronized track may be out of sync.
Do you want to apply it anyway?</source>
        <translation>Auto-Sync hat nur eine schwache Übereinstimmung der beiden Spuren gefunden
(Korrelation %1): Die synchronisierte Spur ist womöglich nicht synchron.
Möchten Sie sie trotzdem übernehmen?</translation>
    </message>
    <message>
        <source>This will remove all existing marks,
do you want to proceed?</source>
        <translation>Damit werden alle vorhandenen Marker entfernt,
möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Correlation: %1</source>
        <translation>Korrelation: %1</translation>
    </message>
    <message>
        <source> - unreliable, check the markers</source>
        <translation> – unzuverlässig, prüfen Sie die Marker</translation>
    </message>
    <message>
        <source>The two tracks match only weakly at the markers that Auto Sync placed,
the offset it found may be wrong. Listen to the markers (Fine Tune...)
or place them by hand before applying.</source>
        <translation>Die beiden Spuren stimmen an den von Auto-Sync gesetzten Markern nur schwach überein,
der gefundene Versatz ist womöglich falsch. Hören Sie die Marker an (Feinabstimmung...)
oder setzen Sie sie vor dem Übernehmen von Hand.</translation>
    </message>
</context>
<context>
    <name>ZKManualSyncMerge</name>
    <message>
        <source>Adding audio track</source>
        <translation>Tonspur wird hinzugefügt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Canceled by the user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Failed to add audio stream</source>
        <translation>Der Audiostream konnte nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>Canceled by user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>No backup file given for
%1</source>
        <translation>Keine Sicherungsdatei angegeben für
%1</translation>
    </message>
    <message>
        <source>The backup file cannot be the media file itself
%1</source>
        <translation>Die Sicherungsdatei darf nicht die Mediendatei selbst sein
%1</translation>
    </message>
    <message>
        <source>The backup file already exists
%1</source>
        <translation>Die Sicherungsdatei existiert bereits
%1</translation>
    </message>
    <message>
        <source>Invalid audio stream to replace: %1 of %2</source>
        <translation>Ungültiger zu ersetzender Audiostream: %1 von %2</translation>
    </message>
    <message>
        <source>Creating backup</source>
        <translation>Sicherung wird angelegt</translation>
    </message>
    <message>
        <source>Failed to create backup file
</source>
        <translation>Die Sicherungsdatei konnte nicht angelegt werden
</translation>
    </message>
    <message>
        <source>Exporting synced stream</source>
        <translation>Synchronisierter Stream wird exportiert</translation>
    </message>
    <message>
        <source>Failed to export synced stream</source>
        <translation>Der synchronisierte Stream konnte nicht exportiert werden</translation>
    </message>
    <message>
        <source>Adding audio stream to primary file</source>
        <translation>Audiostream wird der Primärdatei hinzugefügt</translation>
    </message>
    <message>
        <source>Failed to replace media file
</source>
        <translation>Die Mediendatei konnte nicht ersetzt werden
</translation>
    </message>
</context>
<context>
    <name>ZKMessageWithCheckbox</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ZKNetRequestInfo</name>
    <message>
        <source>No Error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Failed to connect to server</source>
        <translation>Verbindung zum Server fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to parse response received from server
HTTP Status: %1 (%2)</source>
        <translation>Die Antwort des Servers konnte nicht gelesen werden
HTTP-Status: %1 (%2)</translation>
    </message>
    <message>
        <source>HTTP Error: %1 (%2)</source>
        <translation>HTTP-Fehler: %1 (%2)</translation>
    </message>
    <message>
        <source>Connection aborted</source>
        <translation>Verbindung abgebrochen</translation>
    </message>
    <message>
        <source>Failed to validate server&apos;s certificate</source>
        <translation>Das Zertifikat des Servers konnte nicht geprüft werden</translation>
    </message>
    <message>
        <source>The service address must begin with https://
Plain http would send your password unprotected;
it is allowed only for this computer.</source>
        <translation>Die Adresse des Dienstes muss mit https:// beginnen.
Über einfaches http würde Ihr Passwort ungeschützt gesendet;
es ist nur für diesen Computer erlaubt.</translation>
    </message>
</context>
<context>
    <name>ZKNetResponse</name>
    <message>
        <source>No Error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Invalid Params</source>
        <translation>Ungültige Parameter</translation>
    </message>
    <message>
        <source>Invalid Login</source>
        <translation>Ungültige Anmeldung</translation>
    </message>
    <message>
        <source>Invalid Session</source>
        <translation>Ungültige Sitzung</translation>
    </message>
    <message>
        <source>Expired Session</source>
        <translation>Abgelaufene Sitzung</translation>
    </message>
    <message>
        <source>S3 Upload Failure</source>
        <translation>S3-Upload fehlgeschlagen</translation>
    </message>
    <message>
        <source>AWS Error</source>
        <translation>AWS-Fehler</translation>
    </message>
    <message>
        <source>Corrupted file</source>
        <translation>Beschädigte Datei</translation>
    </message>
    <message>
        <source>UUID Already exists</source>
        <translation>UUID existiert bereits</translation>
    </message>
    <message>
        <source>Incomplete File</source>
        <translation>Unvollständige Datei</translation>
    </message>
    <message>
        <source>DB Error</source>
        <translation>Datenbankfehler</translation>
    </message>
    <message>
        <source>Invalid Action</source>
        <translation>Ungültige Aktion</translation>
    </message>
    <message>
        <source>Script Error</source>
        <translation>Skriptfehler</translation>
    </message>
    <message>
        <source>System Error</source>
        <translation>Systemfehler</translation>
    </message>
    <message>
        <source>Invalid Permissions</source>
        <translation>Ungültige Berechtigungen</translation>
    </message>
    <message>
        <source>No Record</source>
        <translation>Kein Eintrag</translation>
    </message>
    <message>
        <source>Invalid Project ID</source>
        <translation>Ungültige Projekt-ID</translation>
    </message>
    <message>
        <source>User File Already Exists</source>
        <translation>Benutzerdatei existiert bereits</translation>
    </message>
    <message>
        <source>File UUID Already Exists</source>
        <translation>Datei-UUID existiert bereits</translation>
    </message>
    <message>
        <source>Invalid File ID</source>
        <translation>Ungültige Datei-ID</translation>
    </message>
    <message>
        <source>File ID/UUID Missmatch</source>
        <translation>Datei-ID und UUID passen nicht zusammen</translation>
    </message>
    <message>
        <source>Write Failure</source>
        <translation>Schreibfehler</translation>
    </message>
    <message>
        <source>Video Is In Use</source>
        <translation>Video wird verwendet</translation>
    </message>
    <message>
        <source>Invalid Video ID</source>
        <translation>Ungültige Video-ID</translation>
    </message>
    <message>
        <source>Video Unavailable</source>
        <translation>Video nicht verfügbar</translation>
    </message>
    <message>
        <source>Invalid Passcode</source>
        <translation>Ungültiger Zugangscode</translation>
    </message>
    <message>
        <source>Insufficient Credit</source>
        <translation>Unzureichendes Guthaben</translation>
    </message>
    <message>
        <source>Invalid Product</source>
        <translation>Ungültiges Produkt</translation>
    </message>
    <message>
        <source>Expired Passcode</source>
        <translation>Abgelaufener Zugangscode</translation>
    </message>
    <message>
        <source>Undefined Error</source>
        <translation>Undefinierter Fehler</translation>
    </message>
    <message>
        <source>Server error: %1(%2)</source>
        <translation>Serverfehler: %1(%2)</translation>
    </message>
</context>
<context>
    <name>ZKOnlineFileDialog</name>
    <message>
        <source>Select url for streaming (just for testing)</source>
        <translation>URL zum Streamen wählen (nur zum Testen)</translation>
    </message>
    <message>
        <source>Url:</source>
        <translation>URL:</translation>
    </message>
</context>
<context>
    <name>ZKOnlineProjectUsers</name>
    <message>
        <source>Users:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>New user</source>
        <translation>Neuer Benutzer</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Privileges:</source>
        <translation>Rechte:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Project&apos;s Users</source>
        <translation>Projektbenutzer</translation>
    </message>
    <message>
        <source>Can see everything</source>
        <translation>Sieht alles</translation>
    </message>
    <message>
        <source>Can&apos;t see timelines made by other users</source>
        <translation>Sieht keine Zeitleisten anderer Benutzer</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Updating users</source>
        <translation>Benutzer werden aktualisiert</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Privileges</source>
        <translation>Rechte</translation>
    </message>
    <message>
        <source>Updating
privileges</source>
        <translation>Rechte werden
aktualisiert</translation>
    </message>
    <message>
        <source>Failed to toggle user</source>
        <translation>Der Benutzer konnte nicht umgeschaltet werden</translation>
    </message>
    <message>
        <source>This will completely remove all data created by this user.
Proceed?</source>
        <translation>Damit werden alle Daten dieses Benutzers vollständig entfernt.
Fortfahren?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Removing user</source>
        <translation>Benutzer wird entfernt</translation>
    </message>
    <message>
        <source>Failed to remove user</source>
        <translation>Der Benutzer konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Adding user
to project</source>
        <translation>Benutzer wird dem
Projekt hinzugefügt</translation>
    </message>
    <message>
        <source>User (%1) does not exist on our server. Please check for any typos and try again</source>
        <translation>Der Benutzer (%1) existiert auf unserem Server nicht. Bitte prüfen Sie die Schreibweise und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Failed to add user</source>
        <translation>Der Benutzer konnte nicht hinzugefügt werden</translation>
    </message>
</context>
<context>
    <name>ZKOnlineProjectsDlg</name>
    <message>
        <source>Online Projects</source>
        <translation>Online-Projekte</translation>
    </message>
    <message>
        <source>Filter by title:</source>
        <translation>Nach Titel filtern:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>Verlassen</translation>
    </message>
    <message>
        <source>Refresh List</source>
        <translation>Liste aktualisieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Not processed yet</source>
        <comment>Video processing state</comment>
        <translation>Noch nicht verarbeitet</translation>
    </message>
    <message>
        <source>Processing...</source>
        <comment>Video processing state</comment>
        <translation>Wird verarbeitet...</translation>
    </message>
    <message>
        <source>Ready</source>
        <comment>Video processing state</comment>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Undefined</source>
        <comment>Video processing state</comment>
        <translation>Undefiniert</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Eigentümer</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Upload Time</source>
        <translation>Hochgeladen am</translation>
    </message>
    <message>
        <source>Video Duration</source>
        <translation>Videodauer</translation>
    </message>
    <message>
        <source>Video State</source>
        <translation>Videostatus</translation>
    </message>
    <message>
        <source>Project UUID</source>
        <translation>Projekt-UUID</translation>
    </message>
    <message>
        <source>Loading projects list</source>
        <translation>Projektliste wird geladen</translation>
    </message>
    <message>
        <source>Failed to fetch project list</source>
        <translation>Die Projektliste konnte nicht abgerufen werden</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>(nicht festgelegt)</translation>
    </message>
    <message>
        <source>Are you sure that you want to delete selected project?</source>
        <translation>Möchten Sie das ausgewählte Projekt wirklich löschen?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Removing project</source>
        <translation>Projekt wird entfernt</translation>
    </message>
    <message>
        <source>Failed to remove project</source>
        <translation>Das Projekt konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Failed to locate project with id:</source>
        <translation>Projekt nicht gefunden, ID:</translation>
    </message>
    <message>
        <source>Are you sure that you want to leave selected project?</source>
        <translation>Möchten Sie das ausgewählte Projekt wirklich verlassen?</translation>
    </message>
    <message>
        <source>Leaving project</source>
        <translation>Projekt wird verlassen</translation>
    </message>
    <message>
        <source>Failed to leave project</source>
        <translation>Das Projekt konnte nicht verlassen werden</translation>
    </message>
    <message>
        <source>Failed to find your project file</source>
        <translation>Ihre Projektdatei wurde nicht gefunden</translation>
    </message>
</context>
<context>
    <name>ZKOnlineVideosDlg</name>
    <message>
        <source>Browse online videos</source>
        <translation>Online-Videos durchsuchen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Processing queued(raw video)</source>
        <translation>Verarbeitung geplant (Rohvideo)</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>Wird verarbeitet...</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Partialy uploaded</source>
        <translation>Teilweise hochgeladen</translation>
    </message>
    <message>
        <source>Fetching videos</source>
        <translation>Videos werden abgerufen</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Orig.size</source>
        <translation>Orig.-Größe</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>MD5</source>
        <translation>MD5</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>(nicht festgelegt)</translation>
    </message>
    <message>
        <source>Are you sure that you want to delete selected video?</source>
        <translation>Möchten Sie das ausgewählte Video wirklich löschen?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Removing video</source>
        <translation>Video wird entfernt</translation>
    </message>
    <message>
        <source>Failed to remove video</source>
        <translation>Das Video konnte nicht entfernt werden</translation>
    </message>
</context>
<context>
    <name>ZKOverlaySettingsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Font:</source>
        <translation>Schrift:</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Overlay Settings</source>
        <translation>Overlay-Einstellungen</translation>
    </message>
</context>
<context>
    <name>ZKPasscodeNewDlg</name>
    <message>
        <source>Generate New Passcode</source>
        <translation>Neuen Zugangscode erzeugen</translation>
    </message>
    <message>
        <source>Project:</source>
        <translation>Projekt:</translation>
    </message>
    <message>
        <source>Privileges:</source>
        <translation>Rechte:</translation>
    </message>
    <message>
        <source>Expires on:</source>
        <translation>Läuft ab am:</translation>
    </message>
    <message>
        <source>Generate</source>
        <translation>Erzeugen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Blind : User can&apos;t see timelines made by others</source>
        <translation>Blind: Benutzer sieht keine Zeitleisten anderer</translation>
    </message>
    <message>
        <source>Full Access:  User can see everything</source>
        <translation>Voller Zugriff: Benutzer sieht alles</translation>
    </message>
</context>
<context>
    <name>ZKPasscodesDlg</name>
    <message>
        <source>Passcode Manager</source>
        <translation>Zugangscode-Verwaltung</translation>
    </message>
    <message>
        <source>Current project only</source>
        <translation>Nur aktuelles Projekt</translation>
    </message>
    <message>
        <source>All projects</source>
        <translation>Alle Projekte</translation>
    </message>
    <message>
        <source>Generate Passcode</source>
        <translation>Zugangscode erzeugen</translation>
    </message>
    <message>
        <source>Remove Passcode</source>
        <translation>Zugangscode entfernen</translation>
    </message>
    <message>
        <source>Copy Passcode To Clipboard</source>
        <translation>Zugangscode in Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Voll</translation>
    </message>
    <message>
        <source>Blind</source>
        <translation>Blind</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>Zugangscode</translation>
    </message>
    <message>
        <source>Privileges</source>
        <translation>Rechte</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Läuft ab</translation>
    </message>
    <message>
        <source>Fetching data</source>
        <translation>Daten werden abgerufen</translation>
    </message>
    <message>
        <source>Failed to fetch passcodes</source>
        <translation>Die Zugangscodes konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Prj.id. %1</source>
        <translation>Proj.-ID %1</translation>
    </message>
    <message>
        <source>Are you sure that you want to remove selected passcode?</source>
        <translation>Möchten Sie den ausgewählten Zugangscode wirklich entfernen?</translation>
    </message>
    <message>
        <source>Removing selected passcode</source>
        <translation>Ausgewählter Zugangscode wird entfernt</translation>
    </message>
    <message>
        <source>Failed to remove passcode</source>
        <translation>Der Zugangscode konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Generating passcode</source>
        <translation>Zugangscode wird erzeugt</translation>
    </message>
    <message>
        <source>Failed to generate passcode</source>
        <translation>Der Zugangscode konnte nicht erzeugt werden</translation>
    </message>
    <message>
        <source>Do you want to copy newly generated passcode to the clipboard?</source>
        <translation>Möchten Sie den neu erzeugten Zugangscode in die Zwischenablage kopieren?</translation>
    </message>
</context>
<context>
    <name>ZKPlayerCanvas</name>
    <message>
        <source>Opening video file...</source>
        <translation>Videodatei wird geöffnet...</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Local source</source>
        <translation>Lokale Quelle</translation>
    </message>
    <message>
        <source>Online source</source>
        <translation>Online-Quelle</translation>
    </message>
    <message>
        <source>Drawing space usage: %1%</source>
        <translation>Belegter Speicher für Zeichnungen: %1%</translation>
    </message>
    <message>
        <source>Your drawing data reached its maximum size.
Drawing will be disabled until you clear
some data using &apos;Clear Frame&apos; or &apos;Clear All&apos;</source>
        <translation>Ihre Zeichnungsdaten haben die maximale Größe erreicht.
Das Zeichnen bleibt deaktiviert, bis Sie
Daten mit „Bild leeren“ oder „Alles leeren“ löschen</translation>
    </message>
</context>
<context>
    <name>ZKPlayerControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Playback error:</source>
        <translation>Wiedergabefehler:</translation>
    </message>
    <message>
        <source>Drag in Video, Audio,
or
Double-Click to Browse</source>
        <translation>Video oder Audio hierher ziehen
oder
doppelklicken zum Durchsuchen</translation>
    </message>
</context>
<context>
    <name>ZKProgressWidget</name>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>ZKProject::Timeline</name>
    <message>
        <source>Custom</source>
        <translation>Eigene</translation>
    </message>
    <message>
        <source>Label %1</source>
        <translation>Label %1</translation>
    </message>
</context>
<context>
    <name>ZKProjectDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Project Type:</source>
        <translation>Projekttyp:</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Project UUID:</source>
        <translation>Projekt-UUID:</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Eigentümer:</translation>
    </message>
    <message>
        <source>Online ID:</source>
        <translation>Online-ID:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Video:</source>
        <translation>Video:</translation>
    </message>
    <message>
        <source>Store Relative Path</source>
        <translation>Relativen Pfad speichern</translation>
    </message>
    <message>
        <source>Embed video within project file</source>
        <translation>Video in die Projektdatei einbetten</translation>
    </message>
    <message>
        <source>Online Video ID:</source>
        <translation>Online-Video-ID:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Max Text Width:</source>
        <translation>Max. Textbreite:</translation>
    </message>
    <message>
        <source>Video files</source>
        <translation>Videodateien</translation>
    </message>
    <message>
        <source>Audio files</source>
        <translation>Audiodateien</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Regular Project</source>
        <translation>Normales Projekt</translation>
    </message>
    <message>
        <source>Conversation Analysis Project</source>
        <translation>Konversationsanalyse-Projekt</translation>
    </message>
    <message>
        <source>%1 characters</source>
        <translation>%1 Zeichen</translation>
    </message>
    <message>
        <source>Project Details</source>
        <translation>Projektdetails</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>nicht festgelegt</translation>
    </message>
    <message>
        <source>New project</source>
        <translation>Neues Projekt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>ZKProjectPublishDlg</name>
    <message>
        <source>Publish project</source>
        <translation>Projekt veröffentlichen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Publishing project metadata</source>
        <translation>Projektmetadaten werden veröffentlicht</translation>
    </message>
    <message>
        <source>Publishing timelines and transcripts</source>
        <translation>Zeitleisten und Transkripte werden veröffentlicht</translation>
    </message>
    <message>
        <source>Publishing video</source>
        <translation>Video wird veröffentlicht</translation>
    </message>
</context>
<context>
    <name>ZKProjectPublisher</name>
    <message>
        <source>Failed to save project</source>
        <translation>Das Projekt konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Stopped by user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
</context>
<context>
    <name>ZKQuickColorEdit</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Eigene</translation>
    </message>
</context>
<context>
    <name>ZKQuickKeyEdit</name>
    <message>
        <source>Key &apos;%1&apos; is assigned to another label</source>
        <translation>Die Taste „%1“ ist einem anderen Label zugewiesen</translation>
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
    <message>
        <source> Report Dialog</source>
        <translation> – Problembericht</translation>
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
    <name>ZKSamplesWidget</name>
    <message>
        <source>Right click to preview and fine tune this marker</source>
        <translation>Rechtsklick zum Anhören und Feinabstimmen dieses Markers</translation>
    </message>
</context>
<context>
    <name>ZKSeekControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Movie Builder Preview</source>
        <translation>Vorschau der Videomontage</translation>
    </message>
</context>
<context>
    <name>ZKSegmentListWidget</name>
    <message>
        <source>Label: %1
Start: %2
End: %3</source>
        <translation>Label: %1
Beginn: %2
Ende: %3</translation>
    </message>
    <message>
        <source>
Owner: </source>
        <translation>
Eigentümer: </translation>
    </message>
    <message>
        <source>Drag and drop segments from the timeline</source>
        <translation>Segmente aus der Zeitleiste hierher ziehen</translation>
    </message>
</context>
<context>
    <name>ZKSession</name>
    <message>
        <source>An error occurred while communicating with server
Please try again</source>
        <translation>Bei der Kommunikation mit dem Server ist ein Fehler aufgetreten
Bitte versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Ungültiger Benutzername oder ungültiges Passwort</translation>
    </message>
    <message>
        <source>No online service is configured.
Set its address as serviceUrl in the [Online] section of
%1</source>
        <translation>Es ist kein Online-Dienst eingerichtet.
Tragen Sie seine Adresse als serviceUrl im Abschnitt [Online] ein in
%1</translation>
    </message>
</context>
<context>
    <name>ZKSettingsDialog</name>
    <message>
        <source>Kelvane Settings</source>
        <translation>Kelvane-Einstellungen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The language change will take effect after a restart of Kelvane</source>
        <translation>Die Sprachänderung wird nach einem Neustart von Kelvane wirksam</translation>
    </message>
    <message>
        <source>There are unsaved changes on current settings.
Do you want to save them?</source>
        <translation>Die aktuellen Einstellungen enthalten ungespeicherte Änderungen.
Möchten Sie sie speichern?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>ZKSettingsFile</name>
    <message>
        <source>No temporary file can be made: %1</source>
        <translation>Es kann keine temporäre Datei angelegt werden: %1</translation>
    </message>
    <message>
        <source>The file cannot be read: %1</source>
        <translation>Die Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Die Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Not every value could be written.</source>
        <translation>Nicht alle Werte konnten geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>ZKSpeedPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>ZKSync</name>
    <message>
        <source>Smoothing samples</source>
        <translation>Samples werden geglättet</translation>
    </message>
    <message>
        <source>Finding the sync points...</source>
        <translation>Synchronisationspunkte werden gesucht...</translation>
    </message>
    <message>
        <source>The sample rates of the input files differ (%1 Hz and %2 Hz)</source>
        <translation>Die Abtastraten der Eingabedateien unterscheiden sich (%1 Hz und %2 Hz)</translation>
    </message>
    <message>
        <source>The sample rate of the input files is too low (%1 Hz, at least %2 Hz needed)</source>
        <translation>Die Abtastrate der Eingabedateien ist zu niedrig (%1 Hz, mindestens %2 Hz nötig)</translation>
    </message>
    <message>
        <source>Reading audio streams</source>
        <translation>Audiostreams werden gelesen</translation>
    </message>
    <message>
        <source>Failed to open input files</source>
        <translation>Die Eingabedateien konnten nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Finding sync offset</source>
        <translation>Synchronisationsversatz wird gesucht</translation>
    </message>
    <message>
        <source>Synchronization failed</source>
        <translation>Synchronisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Offset found, syncing...</source>
        <translation>Versatz gefunden, wird synchronisiert...</translation>
    </message>
    <message>
        <source>Saving synchronized stream</source>
        <translation>Synchronisierter Stream wird gespeichert</translation>
    </message>
    <message>
        <source>Failed to generate output file
File:</source>
        <translation>Die Ausgabedatei konnte nicht erzeugt werden
Datei:</translation>
    </message>
</context>
<context>
    <name>ZKSyncManualRefineDlg</name>
    <message>
        <source>Fine Tune</source>
        <translation>Feinabstimmung</translation>
    </message>
    <message>
        <source>Loop duration:</source>
        <translation>Schleifendauer:</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Volume #1:</source>
        <translation>Lautstärke 1:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Volume #2:</source>
        <translation>Lautstärke 2:</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Versatz:</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>Auto Refine</source>
        <translation>Automatisch verfeinern</translation>
    </message>
    <message>
        <source>Correlation:</source>
        <translation>Korrelation:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ZKTLLabelDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Key:</source>
        <translation>Taste:</translation>
    </message>
    <message>
        <source>Description Notes:</source>
        <translation>Beschreibung/Notizen:</translation>
    </message>
    <message>
        <source>Timeline Label</source>
        <translation>Zeitleisten-Label</translation>
    </message>
</context>
<context>
    <name>ZKTLSegmentDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Beginn:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Description Notes:</source>
        <translation>Beschreibung/Notizen:</translation>
    </message>
    <message>
        <source>Edit Segment</source>
        <translation>Segment bearbeiten</translation>
    </message>
</context>
<context>
    <name>ZKTimelineControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Add Label</source>
        <translation>Label hinzufügen</translation>
    </message>
    <message>
        <source>color: rgb(238, 238, 238)
</source>
        <translation>color: rgb(238, 238, 238)
</translation>
    </message>
    <message>
        <source>Lead time - open:</source>
        <translation>Vorlaufzeit – Öffnen:</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>color: rgb(238, 238, 238)</source>
        <translation>color: rgb(238, 238, 238)</translation>
    </message>
    <message>
        <source>  Close:</source>
        <translation>  Schließen:</translation>
    </message>
    <message>
        <source> Duration:</source>
        <translation> Dauer:</translation>
    </message>
    <message>
        <source>Import Labels/Timeline</source>
        <translation>Zeitleiste importieren</translation>
    </message>
    <message>
        <source>Export Labels/Timeline</source>
        <translation>Zeitleiste exportieren</translation>
    </message>
    <message>
        <source>Time Scale:</source>
        <translation>Zeitmaßstab:</translation>
    </message>
    <message>
        <source>Single Press Mode</source>
        <translation>Einzeldruck-Modus</translation>
    </message>
    <message>
        <source>Double Press Mode</source>
        <translation>Doppeldruck-Modus</translation>
    </message>
    <message>
        <source>Lead Time:</source>
        <translation>Vorlaufzeit:</translation>
    </message>
    <message>
        <source>Lead Time - Open:</source>
        <translation>Vorlaufzeit – Öffnen:</translation>
    </message>
    <message>
        <source>Kelvane Timeline (*.kltl)</source>
        <translation>Kelvane-Zeitleiste (*.kltl)</translation>
    </message>
    <message>
        <source>Label %1</source>
        <translation>Label %1</translation>
    </message>
    <message>
        <source>Add label</source>
        <translation>Label hinzufügen</translation>
    </message>
    <message>
        <source>Edit label</source>
        <translation>Label bearbeiten</translation>
    </message>
    <message>
        <source>Delete label</source>
        <translation>Label löschen</translation>
    </message>
    <message>
        <source>Add to Multi-Project Workshop</source>
        <translation>Zur Multiprojekt-Werkstatt hinzufügen</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Un-hide</source>
        <translation>Einblenden</translation>
    </message>
    <message>
        <source>Move to my timeline</source>
        <translation>In meine Zeitleiste verschieben</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Copy to...</source>
        <translation>Kopieren nach...</translation>
    </message>
    <message>
        <source>Label: </source>
        <translation>Label: </translation>
    </message>
    <message>
        <source>Delete selected segments</source>
        <translation>Ausgewählte Segmente löschen</translation>
    </message>
    <message>
        <source>Play from here</source>
        <translation>Ab hier abspielen</translation>
    </message>
    <message>
        <source>Authors</source>
        <translation>Autoren</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Are you sure that you want to delete selected segments?</source>
        <translation>Möchten Sie die ausgewählten Segmente wirklich löschen?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Failed to save timeline</source>
        <translation>Die Zeitleiste konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Failed to load timeline</source>
        <translation>Die Zeitleiste konnte nicht geladen werden</translation>
    </message>
</context>
<context>
    <name>ZKTimelineWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Loading samples</source>
        <translation>Samples werden geladen</translation>
    </message>
    <message>
        <source>No audio tracks found</source>
        <translation>Keine Tonspuren gefunden</translation>
    </message>
    <message>
        <source>Track #%1</source>
        <translation>Spur %1</translation>
    </message>
    <message>
        <source>Labels</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Waveforms</source>
        <translation>Wellenformen</translation>
    </message>
    <message>
        <source>Labeling is disabled. Add video to the project first.</source>
        <translation>Labeling ist deaktiviert. Fügen Sie dem Projekt zuerst ein Video hinzu.</translation>
    </message>
    <message>
        <source>Labeling is disabled. Click anywhere on timelines to enable.</source>
        <translation>Labeling ist deaktiviert. Klicken Sie zum Aktivieren irgendwo auf die Zeitleisten.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Desc</source>
        <translation>Beschr.</translation>
    </message>
</context>
<context>
    <name>ZKTranscriptConverterDlg</name>
    <message>
        <source>Import Transcript Dialog</source>
        <translation>Transkript importieren</translation>
    </message>
    <message>
        <source>Input Data:</source>
        <translation>Eingabedaten:</translation>
    </message>
    <message>
        <source>Column Mapping:</source>
        <translation>Spaltenzuordnung:</translation>
    </message>
    <message>
        <source>Data type</source>
        <translation>Datentyp</translation>
    </message>
    <message>
        <source>Column Index</source>
        <translation>Spaltenindex</translation>
    </message>
    <message>
        <source>*Utterance Start:</source>
        <translation>*Beginn der Äußerung:</translation>
    </message>
    <message>
        <source>Utterance End:</source>
        <translation>Ende der Äußerung:</translation>
    </message>
    <message>
        <source>Utterance Duration:</source>
        <translation>Dauer der Äußerung:</translation>
    </message>
    <message>
        <source>Speaker:</source>
        <translation>Sprecher:</translation>
    </message>
    <message>
        <source>*Text:</source>
        <translation>*Text:</translation>
    </message>
    <message>
        <source>Refresh Preview</source>
        <translation>Vorschau aktualisieren</translation>
    </message>
    <message>
        <source>Detected one letter speaker replacements:</source>
        <translation>Erkannte Ein-Buchstaben-Sprecherersetzungen:</translation>
    </message>
    <message>
        <source>Preview:</source>
        <translation>Vorschau:</translation>
    </message>
    <message>
        <source>Please select &apos;Utterance Start&apos; column index and try again</source>
        <translation>Bitte wählen Sie den Spaltenindex für „Beginn der Äußerung“ und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Please select &apos;Text&apos; column index and try again</source>
        <translation>Bitte wählen Sie den Spaltenindex für „Text“ und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Times are read as h:mm:ss, m:ss or seconds, each with an optional fraction after &quot;.&quot; or &quot;,&quot; (1:02:05.5, 2:05.5 or 125.5).</source>
        <translation>Zeiten werden als h:mm:ss, m:ss oder Sekunden gelesen, jeweils mit optionalem Bruchteil nach „.“ oder „,“ (1:02:05.5, 2:05.5 oder 125.5).</translation>
    </message>
    <message numerus="yes">
        <source>%n more</source>
        <translation>
            <numerusform>%n weitere</numerusform>
            <numerusform>%n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>A quote that opens a cell is never closed on line %1: the cell is read as written, up to the end of its line.</source>
        <translation>Ein Anführungszeichen, das eine Zelle öffnet, wird in Zeile %1 nie geschlossen: Die Zelle wird wie geschrieben bis zum Zeilenende gelesen.</translation>
    </message>
    <message>
        <source>Quotes that open a cell are never closed on lines %1: those cells are read as written, up to the end of their line.</source>
        <translation>Anführungszeichen, die eine Zelle öffnen, werden in den Zeilen %1 nie geschlossen: Diese Zellen werden wie geschrieben bis zum Zeilenende gelesen.</translation>
    </message>
    <message>
        <source>No column holds start times. %1</source>
        <translation>Keine Spalte enthält Startzeiten. %1</translation>
    </message>
    <message>
        <source>an empty cell</source>
        <translation>eine leere Zelle</translation>
    </message>
    <message>
        <source>Nothing can be imported: no cell of column %1 can be read as a start time (line %2 holds %3). %4</source>
        <translation>Nichts kann importiert werden: Keine Zelle der Spalte %1 lässt sich als Startzeit lesen (Zeile %2 enthält %3). %4</translation>
    </message>
    <message>
        <source>1 row left out: the start in column %1 cannot be read as a time (line %2: %3). %4</source>
        <translation>1 Zeile ausgelassen: Der Beginn in Spalte %1 lässt sich nicht als Zeit lesen (Zeile %2: %3). %4</translation>
    </message>
    <message numerus="yes">
        <source>%n rows left out: the start in column %1 cannot be read as a time (first on line %2: %3). %4</source>
        <translation>
            <numerusform>%n Zeile ausgelassen: Der Beginn in Spalte %1 lässt sich nicht als Zeit lesen (zuerst in Zeile %2: %3). %4</numerusform>
            <numerusform>%n Zeilen ausgelassen: Der Beginn in Spalte %1 lässt sich nicht als Zeit lesen (zuerst in Zeile %2: %3). %4</numerusform>
        </translation>
    </message>
    <message>
        <source>1 end time in column %1 cannot be read and is filled in (line %2: &quot;%3&quot;).</source>
        <translation>1 Endzeit in Spalte %1 lässt sich nicht lesen und wird ergänzt (Zeile %2: „%3“).</translation>
    </message>
    <message numerus="yes">
        <source>%n end times in column %1 cannot be read and are filled in (first on line %2: &quot;%3&quot;).</source>
        <translation>
            <numerusform>%n Endzeit in Spalte %1 lässt sich nicht lesen und wird ergänzt (zuerst in Zeile %2: „%3“).</numerusform>
            <numerusform>%n Endzeiten in Spalte %1 lassen sich nicht lesen und werden ergänzt (zuerst in Zeile %2: „%3“).</numerusform>
        </translation>
    </message>
    <message>
        <source>1 utterance starts after the end of the video at %1 (line %2).</source>
        <translation>1 Äußerung beginnt nach dem Ende des Videos bei %1 (Zeile %2).</translation>
    </message>
    <message numerus="yes">
        <source>%n utterances start after the end of the video at %1 (first on line %2).</source>
        <translation>
            <numerusform>%n Äußerung beginnt nach dem Ende des Videos bei %1 (zuerst in Zeile %2).</numerusform>
            <numerusform>%n Äußerungen beginnen nach dem Ende des Videos bei %1 (zuerst in Zeile %2).</numerusform>
        </translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Sprecher</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>No utterance can be imported with this column mapping.</source>
        <translation>Mit dieser Spaltenzuordnung kann keine Äußerung importiert werden.</translation>
    </message>
</context>
<context>
    <name>ZKTranscriptDelegate</name>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
</context>
<context>
    <name>ZKTranscriptModel</name>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Sprecher</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>ZKTranscriptionControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>Advance By:</source>
        <translation>Vorrücken um:</translation>
    </message>
    <message>
        <source>Loop Duration:</source>
        <translation>Schleifendauer:</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Start New Utterance</source>
        <translation>Äußerung beginnen</translation>
    </message>
    <message>
        <source>Finish Utterance</source>
        <translation>Äußerung beenden</translation>
    </message>
    <message>
        <source>Import Transcript</source>
        <translation>Transkript importieren</translation>
    </message>
    <message>
        <source>Export Transcript</source>
        <translation>Transkript exportieren</translation>
    </message>
    <message>
        <source>Copy Transcript</source>
        <translation>Transkript kopieren</translation>
    </message>
    <message>
        <source>Show on video overlay</source>
        <translation>Auf dem Video einblenden</translation>
    </message>
    <message>
        <source>Importing transcript...</source>
        <translation>Transkript wird importiert...</translation>
    </message>
    <message>
        <source>CSV Files (*.csv);;All files (*.*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Failed to load translation from given file</source>
        <translation>Das Transkript konnte nicht aus der angegebenen Datei geladen werden</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Sprecher</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>CSV Files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Failed to export transcript!
File name:</source>
        <translation>Das Transkript konnte nicht exportiert werden!
Dateiname:</translation>
    </message>
    <message>
        <source>XLSX Files (*.xlsx)</source>
        <translation>XLSX-Dateien (*.xlsx)</translation>
    </message>
    <message>
        <source>Transcriptions are copied to clipboard in CSV format</source>
        <translation>Die Transkripte wurden im CSV-Format in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Transcriptions are copied to clipboard as HTML Table</source>
        <translation>Die Transkripte wurden als HTML-Tabelle in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Transcriptions are copied to clipboard as plain text</source>
        <translation>Die Transkripte wurden als Nur-Text in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Un-hide</source>
        <translation>Einblenden</translation>
    </message>
    <message>
        <source>Copy as CSV</source>
        <translation>Als CSV kopieren</translation>
    </message>
    <message>
        <source>Copy as HTML table</source>
        <translation>Als HTML-Tabelle kopieren</translation>
    </message>
    <message>
        <source>Copy as plain text</source>
        <translation>Als Nur-Text kopieren</translation>
    </message>
    <message>
        <source>Play from here</source>
        <translation>Ab hier abspielen</translation>
    </message>
    <message>
        <source>Authors</source>
        <translation>Autoren</translation>
    </message>
    <message>
        <source>entries</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Show hidden utterances</source>
        <translation>Ausgeblendete Äußerungen zeigen</translation>
    </message>
    <message>
        <source>Scroll with playback</source>
        <translation>Mit der Wiedergabe scrollen</translation>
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
<context>
    <name>ZKUISettingsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Language Settings</source>
        <translation>Spracheinstellungen</translation>
    </message>
</context>
<context>
    <name>ZKUploader</name>
    <message>
        <source>Undefined</source>
        <translation>Undefiniert</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Wird verarbeitet</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Video file does not exist - </source>
        <translation>Die Videodatei existiert nicht – </translation>
    </message>
    <message>
        <source>Failed to load project - </source>
        <translation>Das Projekt konnte nicht geladen werden – </translation>
    </message>
    <message>
        <source>This project already exists on our server, please remove online version first and try again</source>
        <translation>Dieses Projekt existiert bereits auf unserem Server. Bitte entfernen Sie zuerst die Online-Version und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Can&apos;t upload project without video.
Please add video to project and try again</source>
        <translation>Ein Projekt ohne Video kann nicht hochgeladen werden.
Bitte fügen Sie dem Projekt ein Video hinzu und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>Failed to find video with id :</source>
        <translation>Video nicht gefunden, ID:</translation>
    </message>
    <message>
        <source>Video with id %1 is not completely uploaded (%2/%3)</source>
        <translation>Das Video mit der ID %1 ist nicht vollständig hochgeladen (%2/%3)</translation>
    </message>
    <message>
        <source>Project video is not uploaded to server</source>
        <translation>Das Projektvideo ist nicht auf den Server hochgeladen</translation>
    </message>
    <message>
        <source>Project video failed to upload: %1</source>
        <translation>Das Projektvideo konnte nicht hochgeladen werden: %1</translation>
    </message>
    <message>
        <source>Failed to save project online</source>
        <translation>Das Projekt konnte nicht online gespeichert werden</translation>
    </message>
    <message>
        <source>Output file size is 0 (trim video)</source>
        <translation>Die Ausgabedatei ist 0 Byte groß (Video kürzen)</translation>
    </message>
</context>
<context>
    <name>ZKUploaderDlg</name>
    <message>
        <source>Kelvane Pending Uploads</source>
        <translation>Kelvane – Ausstehende Uploads</translation>
    </message>
    <message>
        <source>There are no pending uploads</source>
        <translation>Es gibt keine ausstehenden Uploads</translation>
    </message>
    <message>
        <source>Cancel All</source>
        <translation>Alle abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Cancel all pending uploads?</source>
        <translation>Alle ausstehenden Uploads abbrechen?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>ZKUploaderDlgEntry</name>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Error:
	</source>
        <translation>Fehler:
	</translation>
    </message>
</context>
<context>
    <name>ZKUsePasscodeDlg</name>
    <message>
        <source>Join Project Using Passcode</source>
        <translation>Projekt mit Zugangscode beitreten</translation>
    </message>
    <message>
        <source>Enter a passcode:</source>
        <translation>Zugangscode eingeben:</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ZKUserPickerTooltip</name>
    <message>
        <source>retrieving usernames...</source>
        <translation>Benutzernamen werden abgerufen...</translation>
    </message>
    <message>
        <source>username not found</source>
        <translation>Benutzername nicht gefunden</translation>
    </message>
</context>
<context>
    <name>ZKVideoDecoderBase</name>
    <message>
        <source>Failed to open source:</source>
        <translation>Die Quelle konnte nicht geöffnet werden:</translation>
    </message>
    <message>
        <source>Failed to open input
Details:
	</source>
        <translation>Die Eingabe konnte nicht geöffnet werden
Details:
	</translation>
    </message>
    <message>
        <source>Failed to decode input streams</source>
        <translation>Die Eingabestreams konnten nicht dekodiert werden</translation>
    </message>
    <message>
        <source>Failed to open video or audio stream</source>
        <translation>Der Video- oder Audiostream konnte nicht geöffnet werden</translation>
    </message>
</context>
<context>
    <name>ZKVideoDownloaderDlg</name>
    <message>
        <source>Downloading original video</source>
        <translation>Originalvideo wird heruntergeladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
</context>
<context>
    <name>ZKVideoPlayer</name>
    <message>
        <source>Audio Only</source>
        <translation>Nur Audio</translation>
    </message>
</context>
<context>
    <name>ZKVideoSplitter</name>
    <message>
        <source>%1 - %2 of &quot;%3&quot;</source>
        <translation>%1 – %2 von „%3“</translation>
    </message>
    <message>
        <source>Problem with ffmpeg
</source>
        <translation>Problem mit FFmpeg
</translation>
    </message>
    <message>
        <source>the clip file cannot be read</source>
        <translation>die Clipdatei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the clip file has no pictures</source>
        <translation>die Clipdatei enthält keine Bilder</translation>
    </message>
    <message>
        <source>the clip file has no sound</source>
        <translation>die Clipdatei enthält keinen Ton</translation>
    </message>
    <message>
        <source>the clip file is empty</source>
        <translation>die Clipdatei ist leer</translation>
    </message>
    <message>
        <source>Failed to cut the clip %1:
%2</source>
        <translation>Der Clip %1 konnte nicht geschnitten werden:
%2</translation>
    </message>
    <message>
        <source>Failed to write the output file:
%1</source>
        <translation>Die Ausgabedatei konnte nicht geschrieben werden:
%1</translation>
    </message>
    <message>
        <source>Stopped by user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
</context>
<context>
    <name>ZKVideoSplitterWidget</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Project:</source>
        <translation>Projekt:</translation>
    </message>
    <message>
        <source>Movie Builder preset:</source>
        <translation>Vorlage der Videomontage:</translation>
    </message>
    <message>
        <source>Output file:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Movie Builder - Export</source>
        <translation>Videomontage – Export</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>Wird verarbeitet...</translation>
    </message>
    <message>
        <source>Failed to create temporary file</source>
        <translation>Die temporäre Datei konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Failed to create temporary copy of cached file</source>
        <translation>Die temporäre Kopie der zwischengespeicherten Datei konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cached file does not exist:</source>
        <translation>Die zwischengespeicherte Datei existiert nicht:</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>This will stop video conversion.
Are you sure?</source>
        <translation>Damit wird die Videoumwandlung abgebrochen.
Sind Sie sicher?</translation>
    </message>
</context>
<context>
    <name>ZKVideoUploader</name>
    <message>
        <source>File does not exists</source>
        <translation>Die Datei existiert nicht</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Die Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Upload incomplete</source>
        <translation>Upload unvollständig</translation>
    </message>
    <message>
        <source>Upload completed</source>
        <translation>Upload abgeschlossen</translation>
    </message>
    <message>
        <source>Initializing upload</source>
        <translation>Upload wird vorbereitet</translation>
    </message>
    <message>
        <source>Failed to get video duration, possible corrupted video file</source>
        <translation>Die Videodauer konnte nicht ermittelt werden, die Videodatei ist möglicherweise beschädigt</translation>
    </message>
    <message>
        <source>Failed to retrieve upload and video ids</source>
        <translation>Upload- und Video-IDs konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Uploading file</source>
        <translation>Datei wird hochgeladen</translation>
    </message>
    <message>
        <source>Failed to read file</source>
        <translation>Die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Invalid upload URL</source>
        <translation>Ungültige Upload-URL</translation>
    </message>
    <message>
        <source>Failed to connect to server:</source>
        <translation>Verbindung zum Server fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Write failed: </source>
        <translation>Schreiben fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Connection problem: %1 (%2)</source>
        <translation>Verbindungsproblem: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>ZKVolumePopup</name>
    <message>
        <source>Audio stream #</source>
        <translation>Audiostream #</translation>
    </message>
</context>
<context>
    <name>ZKWaitWidgetWithProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
