#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes a form's CreateComponents() from its .ui description.

The .ui file says what the form holds, where, and with which captions; the
C++ this writes makes those components through the form framework's own
calls, so the forms build the same way whatever realises the framework.
A property this does not know stops the build: nothing of a description is
dropped without notice.

usage: form_components.py FORM.ui FORM_HEADER OUTPUT.cpp
"""

import sys
import xml.etree.ElementTree as ET

# Classes whose children are made with them as parent and owner.
CONTAINERS = {"TPageControl", "TTabSheet", "TGroupBox", "TPanel", "TToolBar"}

# The described properties that are one framework call with a text or a flag.
TEXT_PROPERTIES = {
    "text": "SetCaption",
    "title": "SetCaption",
    "toolTip": "SetHint",
    "accessibleDescription": "SetAccessibleDescription",
}
FLAG_PROPERTIES = {"visible": "SetVisible", "checked": "SetChecked", "autoRaise": "SetFlat"}

# A bevel's shape; its style is always lowered.
BEVEL_SHAPES = {"QFrame::Box": "bsBox", "QFrame::HLine": "bsTopLine"}

CURSORS = {"PointingHandCursor": "crHandPoint", "ArrowCursor": "crDefault"}


class DescriptionError(Exception):
    pass


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) > 0x7E:
            raise DescriptionError(f"text {text!r}: only printable ASCII is written into a form")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def text_of(prop):
    node = prop.find("string")
    if node is None:
        raise DescriptionError(f"property {prop.get('name')} holds no string")
    return node.text or ""


def rect_of(prop):
    node = prop.find("rect")
    return [int(node.find(k).text) for k in ("x", "y", "width", "height")]


def bool_of(prop):
    return prop.find("bool").text == "true"


def colour_of(prop):
    """The window text colour of a palette, which must be the same in every state."""
    colours = set()
    for role in prop.iter("colorrole"):
        if role.get("role") != "WindowText":
            raise DescriptionError(f"palette role {role.get('role')}: only the text colour is a form property")
        c = role.find("brush/color")
        colours.add(tuple(int(c.find(k).text) for k in ("red", "green", "blue")))
    if len(colours) != 1:
        raise DescriptionError("a palette must give one text colour for every state")
    r, g, b = colours.pop()
    # The framework's colours are 0x00BBGGRR, as Win32's COLORREF.
    return f"TColor(0x{b:02X}{g:02X}{r:02X})"


def property_calls(cls, name, prop):
    """The framework calls that set one described property of a component."""
    kind = prop.get("name")
    target = f"{name}->" if name else ""
    if kind == "geometry":
        x, y, w, h = rect_of(prop)
        return [f"{target}SetBounds({x}, {y}, {w}, {h});"]
    if kind in TEXT_PROPERTIES:
        return [f"{target}{TEXT_PROPERTIES[kind]}({cpp_string(text_of(prop))});"]
    if kind in FLAG_PROPERTIES:
        return [f"{target}{FLAG_PROPERTIES[kind]}({'true' if bool_of(prop) else 'false'});"]
    if kind == "lineWidth":
        return [f"{target}SetBevelWidth({int(prop.find('number').text)});"]
    if kind == "frameShape" and cls == "TBevel":
        shape = prop.find("enum").text
        if shape not in BEVEL_SHAPES:
            raise DescriptionError(f"{name}: {shape} is no bevel shape")
        return [f"{target}SetShape({BEVEL_SHAPES[shape]});"]
    if kind == "palette":
        return [f"{target}SetFontColor({colour_of(prop)});"]
    if kind == "cursor":
        shape = prop.find("cursorShape").text
        if shape not in CURSORS:
            raise DescriptionError(f"{name}: cursor {shape} has no framework cursor")
        return [f"{target}SetCursor({CURSORS[shape]});"]
    if kind == "windowTitle" and not name:
        return [f"SetCaption({cpp_string(text_of(prop))});"]
    raise DescriptionError(f"{name or 'the form'} ({cls}): property {kind} is not a form property")


def component_lines(widget, parent, lines, members):
    cls = widget.get("class")
    name = widget.get("name")
    if not cls.startswith("T"):
        raise DescriptionError(f"{name}: {cls} is not a class of the form framework")
    members.append((cls, name))
    lines.append(f"{name} = new {cls}({parent});")
    lines.append(f'{name}->SetName("{name}");')
    if parent != "this" and cls == "TTabSheet":
        lines.append(f"{name}->SetPageControl({parent});")
    for attribute in widget.findall("attribute"):
        if attribute.get("name") != "title" or cls != "TTabSheet":
            raise DescriptionError(f"{name}: attribute {attribute.get('name')} is not a form property")
        lines.append(f"{name}->SetCaption({cpp_string(text_of(attribute))});")
    active = None
    for prop in widget.findall("property"):
        if prop.get("name") == "currentIndex" and cls == "TPageControl":
            active = int(prop.find("number").text)
            continue
        lines.extend(property_calls(cls, name, prop))
    children = widget.findall("widget")
    if children and cls not in CONTAINERS:
        raise DescriptionError(f"{name}: a {cls} holds no components")
    for child in children:
        component_lines(child, name, lines, members)
    if active is not None:
        pages = [c.get("name") for c in children if c.get("class") == "TTabSheet"]
        if not 0 <= active < len(pages):
            raise DescriptionError(f"{name}: page {active} does not exist")
        lines.append(f"{name}->SetActivePage({pages[active]});")


def generate(ui_path, header):
    root = ET.parse(ui_path).getroot()
    form_class = "T" + root.find("class").text
    form = root.find("widget")
    lines = [f'SetName("{root.find("class").text}");']
    for prop in form.findall("property"):
        if prop.get("name") == "geometry":
            _, _, w, h = rect_of(prop)
            lines.append(f"SetClientSize({w}, {h});")
        else:
            lines.extend(property_calls("TForm", None, prop))
    members = []
    for child in form.findall("widget"):
        component_lines(child, "this", lines, members)
    body = "\n".join("    " + line for line in lines)
    return (
        f"// Made by cmake/form_components.py from {ui_path.rsplit('/', 1)[-1]}: edit the description, not this.\n"
        f'#include "{header}"\n\n'
        f"void {form_class}::CreateComponents() {{\n{body}\n}}\n"
    )


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    try:
        text = generate(argv[1], argv[2])
    except (DescriptionError, ET.ParseError, AttributeError, ValueError) as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    with open(argv[3], "w", encoding="ascii") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
