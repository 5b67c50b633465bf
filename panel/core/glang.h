#pragma once
// Translations: the text of a dotted language key in the current language (the dictionary that
// GContext holds), and the display text of a message record. A mixin of the widget classes;
// user-interface thread.

#include <QString>

struct MsgResult;

class GLang {
public:
    // The text of the key: the installation copy's when it is defined and not null, else the
    // shipped one. A key the dictionary lacks or cannot read as a text, and every key before a
    // dictionary is loaded, shows its last dot-separated part ("window.title" gives "title").
    // Never throws.
    static QString text(const QString& key);

    // The display text of a message: its key translated (a service's own text below its id goes
    // first), the "<%first|second%>" block resolved by whether the record has a port, and
    // "${0}" and "${1}" filled with the parameters ("~key" asks for the key's text). A message
    // that is no key (it begins with none of "message.", "basics." and "serviceStatus." and is
    // not in the dictionary) is plain text and shows whole: no block, no placeholders.
    static QString message(const MsgResult& result);
};

// The colon after a label: ": " when the language code is exactly "en", else the fullwidth "：".
QString labelColon();
