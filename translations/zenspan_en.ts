<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Zenspan</name>
    <message numerus="yes">
        <source>%n window(s)</source>
        <translation>
            <numerusform>%n window</numerusform>
            <numerusform>%n windows</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n app(s)</source>
        <translation>
            <numerusform>%n app</numerusform>
            <numerusform>%n apps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n tab(s) added</source>
        <translation>
            <numerusform>%1: %n tab added</numerusform>
            <numerusform>%1: %n tabs added</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n tab(s) closed</source>
        <translation>
            <numerusform>%1: %n tab closed</numerusform>
            <numerusform>%1: %n tabs closed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n window(s) opened</source>
        <translation>
            <numerusform>%1: %n window opened</numerusform>
            <numerusform>%1: %n windows opened</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n window(s) closed</source>
        <translation>
            <numerusform>%1: %n window closed</numerusform>
            <numerusform>%1: %n windows closed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tab(s)</source>
        <comment>Count of tabs in a saved window</comment>
        <translation>
            <numerusform>%n tab</numerusform>
            <numerusform>%n tabs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Reopening %n item(s)…</source>
        <extracomment>Restore progress: documents and saved content are being reopened</extracomment>
        <translation>
            <numerusform>Reopening %n item…</numerusform>
            <numerusform>Reopening %n items…</numerusform>
        </translation>
    </message>
</context>
</TS>
