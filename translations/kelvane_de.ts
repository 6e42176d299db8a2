<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KEMainWindow</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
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
    <name>ZKReportDialog</name>
    <message>
        <source>Send problem report</source>
        <translation>Problembericht senden</translation>
    </message>
    <message>
        <source>Please describe what you were doing when the problem occurred. The application log is sent with your comment.</source>
        <translation>Bitte beschreiben Sie, was Sie getan haben, als das Problem auftrat. Das Anwendungsprotokoll wird mit Ihrem Kommentar gesendet.</translation>
    </message>
    <message>
        <source>Attached files:</source>
        <translation>Angehängte Dateien:</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
