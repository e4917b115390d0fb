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
        <source>%n file(s) in the sync folder ignored: written by a computer not added yet, by something other than your computers, or put back from an earlier time</source>
        <translation>
            <numerusform>%n file in the sync folder ignored: written by a computer not added yet, by something other than your computers, or put back from an earlier time</numerusform>
            <numerusform>%n files in the sync folder ignored: written by a computer not added yet, by something other than your computers, or put back from an earlier time</numerusform>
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
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n project(s)</source>
        <translation>
            <numerusform>%n project</numerusform>
            <numerusform>%n projects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n folder(s)</source>
        <translation>
            <numerusform>%n folder</numerusform>
            <numerusform>%n folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n window(s) · layout only</source>
        <translation>
            <numerusform>%n window · layout only</numerusform>
            <numerusform>%n windows · layout only</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n window(s) layout only</source>
        <translation>
            <numerusform>%n window layout only</numerusform>
            <numerusform>%n windows layout only</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n snapshot(s)</source>
        <translation>
            <numerusform>%n snapshot</numerusform>
            <numerusform>%n snapshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n snapshot(s) will be removed from Snapshots. The current state and the workspace&apos;s layout aren&apos;t changed.</source>
        <translation>
            <numerusform>%n snapshot will be removed from Snapshots. The current state and the workspace&apos;s layout aren&apos;t changed.</numerusform>
            <numerusform>%n snapshots will be removed from Snapshots. The current state and the workspace&apos;s layout aren&apos;t changed.</numerusform>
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
    <message numerus="yes">
        <source>%n window(s) placed</source>
        <extracomment>Restore report summary: windows moved onto their displays</extracomment>
        <translation>
            <numerusform>%n window placed</numerusform>
            <numerusform>%n windows placed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n app(s) launched</source>
        <extracomment>Restore report summary: applications the restore launched</extracomment>
        <translation>
            <numerusform>%n app launched</numerusform>
            <numerusform>%n apps launched</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n other window(s) closed</source>
        <extracomment>Restore report summary: windows outside the workspace that were closed</extracomment>
        <translation>
            <numerusform>%n other window closed</numerusform>
            <numerusform>%n other windows closed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n other window(s) minimized</source>
        <extracomment>Restore report summary: windows outside the workspace that were minimized</extracomment>
        <translation>
            <numerusform>%n other window minimized</numerusform>
            <numerusform>%n other windows minimized</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n second(s) ago</source>
        <translation>
            <numerusform>%n second ago</numerusform>
            <numerusform>%n seconds ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n second(s)</source>
        <translation>
            <numerusform>in %n second</numerusform>
            <numerusform>in %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s) ago</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation>
            <numerusform>in %n minute</numerusform>
            <numerusform>in %n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s) ago</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n hour(s)</source>
        <translation>
            <numerusform>in %n hour</numerusform>
            <numerusform>in %n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n day(s)</source>
        <translation>
            <numerusform>in %n day</numerusform>
            <numerusform>in %n days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n week(s) ago</source>
        <translation>
            <numerusform>%n week ago</numerusform>
            <numerusform>%n weeks ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n week(s)</source>
        <translation>
            <numerusform>in %n week</numerusform>
            <numerusform>in %n weeks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n month(s) ago</source>
        <translation>
            <numerusform>%n month ago</numerusform>
            <numerusform>%n months ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n month(s)</source>
        <translation>
            <numerusform>in %n month</numerusform>
            <numerusform>in %n months</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n year(s) ago</source>
        <translation>
            <numerusform>%n year ago</numerusform>
            <numerusform>%n years ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n year(s)</source>
        <translation>
            <numerusform>in %n year</numerusform>
            <numerusform>in %n years</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n display(s)</source>
        <translation>
            <numerusform>%n display</numerusform>
            <numerusform>%n displays</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n window(s) on %1</source>
        <extracomment>Detail header: %n saved windows on %1 (the counted displays)</extracomment>
        <translation>
            <numerusform>%n window on %1</numerusform>
            <numerusform>%n windows on %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n window(s) found on %1</source>
        <extracomment>Capture sheet: %n windows found on %1 (the counted displays)</extracomment>
        <translation>
            <numerusform>%n window found on %1</numerusform>
            <numerusform>%n windows found on %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n app(s) running · Limited mode, window layout can't be saved</source>
        <extracomment>Capture sheet, limited mode: number of running applications</extracomment>
        <translation>
            <numerusform>%n app running · Limited mode, window layout can't be saved</numerusform>
            <numerusform>%n apps running · Limited mode, window layout can't be saved</numerusform>
        </translation>
    </message>
</context>
</TS>
