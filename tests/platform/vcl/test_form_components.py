#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The form generator: what it writes from a description, and what it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(__file__), "..", "..", "..", "cmake", "form_components.py")


def description(body, form_properties=""):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Probe</class>
 <widget class="QWidget" name="Probe">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  {form_properties}
  {body}
 </widget>
</ui>
"""


def run(ui_text):
    with tempfile.TemporaryDirectory() as folder:
        ui = os.path.join(folder, "uProbe.ui")
        out = os.path.join(folder, "uProbeComponents.cpp")
        with open(ui, "w", encoding="utf-8") as f:
            f.write(ui_text)
        done = subprocess.run([sys.executable, "-B", GENERATOR, ui, "probe/uProbe.h", out],
                              capture_output=True, text=True)
        made = None
        if os.path.exists(out):
            with open(out, encoding="ascii") as f:
                made = f.read()
        return done.returncode, done.stderr, made


class Generated(unittest.TestCase):
    def test_pages_groups_and_captions_are_made_in_order_with_framework_calls(self):
        code, err, made = run(description("""
  <widget class="TPageControl" name="Pages">
   <property name="geometry"><rect><x>2</x><y>2</y><width>290</width><height>150</height></rect></property>
   <property name="currentIndex"><number>1</number></property>
   <widget class="TTabSheet" name="First"><attribute name="title"><string>One</string></attribute></widget>
   <widget class="TTabSheet" name="Second">
    <attribute name="title"><string>Two</string></attribute>
    <widget class="TGroupBox" name="Group">
     <property name="title"><string> A "quoted" \\ title </string></property>
     <widget class="TRadioButton" name="Choice">
      <property name="checked"><bool>true</bool></property>
     </widget>
    </widget>
   </widget>
  </widget>
  <widget class="TPanel" name="Read">
   <property name="palette"><palette>
    <active><colorrole role="WindowText"><brush brushstyle="SolidPattern"><color alpha="255"><red>1</red><green>2</green><blue>3</blue></color></brush></colorrole></active>
    <inactive><colorrole role="WindowText"><brush brushstyle="SolidPattern"><color alpha="255"><red>1</red><green>2</green><blue>3</blue></color></brush></colorrole></inactive>
   </palette></property>
  </widget>""", '<property name="windowTitle"><string>Probe</string></property>'))
        self.assertEqual(code, 0, err)
        lines = [line.strip() for line in made.splitlines()]
        body = lines[lines.index("void TProbe::CreateComponents() {") + 1:lines.index("}")]
        self.assertEqual(body, [
            'SetName("Probe");',
            "SetClientSize(300, 200);",
            'SetCaption("Probe");',
            "Pages = new TPageControl(this);",
            'Pages->SetName("Pages");',
            "Pages->SetBounds(2, 2, 290, 150);",
            "First = new TTabSheet(Pages);",
            'First->SetName("First");',
            "First->SetPageControl(Pages);",
            'First->SetCaption("One");',
            "Second = new TTabSheet(Pages);",
            'Second->SetName("Second");',
            "Second->SetPageControl(Pages);",
            'Second->SetCaption("Two");',
            "Group = new TGroupBox(Second);",
            'Group->SetName("Group");',
            'Group->SetCaption(" A \\"quoted\\" \\\\ title ");',
            "Choice = new TRadioButton(Group);",
            'Choice->SetName("Choice");',
            "Choice->SetChecked(true);",
            "Pages->SetActivePage(Second);",
            "Read = new TPanel(this);",
            'Read->SetName("Read");',
            # 0x00BBGGRR
            "Read->SetFontColor(TColor(0x030201));",
        ])
        self.assertIn('#include "probe/uProbe.h"', lines)


class Refused(unittest.TestCase):
    CASES = [
        ("a property the framework does not have",
         '<widget class="TLabel" name="L"><property name="wordWrap"><bool>true</bool></property></widget>',
         "L (TLabel): property wordWrap"),
        ("a class outside the framework",
         '<widget class="QLabel" name="L"/>', "QLabel is not a class of the form framework"),
        ("components inside a control that holds none",
         '<widget class="TButton" name="B"><widget class="TLabel" name="L"/></widget>', "a TButton holds no components"),
        ("text a Win32 form cannot carry as it is",
         '<widget class="TLabel" name="L"><property name="text"><string>caf\u00e9</string></property></widget>',
         "only printable ASCII"),
        ("a page that does not exist",
         '<widget class="TPageControl" name="P"><property name="currentIndex"><number>2</number></property>'
         '<widget class="TTabSheet" name="S"/></widget>', "page 2 does not exist"),
        ("a palette with more than the text colour",
         '<widget class="TPanel" name="P"><property name="palette"><palette><active>'
         '<colorrole role="Window"><brush><color><red>0</red><green>0</green><blue>0</blue></color></brush></colorrole>'
         '</active></palette></property></widget>', "only the text colour"),
    ]

    def test_each_is_an_error_naming_what_and_writes_nothing(self):
        for what, body, message in self.CASES:
            with self.subTest(what):
                code, err, made = run(description(body))
                self.assertEqual(code, 1)
                self.assertIn(message, err)
                self.assertIn("uProbe.ui", err)
                self.assertIsNone(made)


if __name__ == "__main__":
    unittest.main()
