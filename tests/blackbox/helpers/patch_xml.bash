# Helpers of the black-box suites: "patch.xml" as the run writes it, written
# out by hand: its head, its root element, an entry.

# patch_xml_head [<declarations>]: the head up to the root element, the
# declarations given (none by default) at the end of its internal subset.
patch_xml_head() {
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '' '<!DOCTYPE PATCHFILE [' \
        '<!ELEMENT PATCHFILE (FILE*)>' '<!ELEMENT FILE  (DATE*, PATCH*)>' '<!ELEMENT DATE  (#PCDATA)>' \
        '<!ELEMENT PATCH (#PCDATA)>' '<!ATTLIST PATCHFILE sname CDATA #REQUIRED>' \
        '<!ATTLIST PATCHFILE sdate CDATA #REQUIRED>' '<!ATTLIST FILE name CDATA #REQUIRED>'
    printf '%s' "${1-}"
    printf '%s\n' ']>' ''
}

# patch_xml_start <baseline>: the root element's start tag, stamped with
# the baseline's name and digest.
patch_xml_start() {
    printf '<PATCHFILE sname="%s" sdate="%s">\n' "$1" "$(md5_of "$1")"
}

# patch_xml_entry <file> [<change command>...]: the file's entry: its
# digest, then each change command.
patch_xml_entry() {
    printf '   <FILE name="%s">\n      <DATE>%s</DATE>\n' "$1" "$(md5_of "$1")"
    shift
    [ $# = 0 ] || printf '      <PATCH>%s</PATCH>\n' "$@"
    printf '   </FILE>\n'
}

# patch_xml_end: the root element's end tag and the file's last line end.
patch_xml_end() {
    printf '</PATCHFILE>\n\n'
}
