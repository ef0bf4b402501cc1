"""What the player was told, judged against the files: one table of every sentence shape the
program prints (notices and errors), each with the claims it makes, checked against the session
as it was before the run, before the invocation that told it, and after it. Written from the
unit record's and the journal's layouts, not from the program's code. A line that no shape in
the table reads whole is a failure, never a pass.

Used by truth_oracle.py (kills, damage, read faults) and crash_states.py (what a crash may leave
on the disk).
"""
import os
import re
import struct

from check_session import dealt, files, is_unit, on_tray  # noqa: F401

JOURNAL = ".traymixer-journal"
MARK = b"Commit!\n"
ENDED = b"Ended!!\n"  # after the commit, from version 4: the run had said it was done


# --- The journal's layout, read independently of the program. ---------------------------------

def _crc32c_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        table.append(c)
    return table


_TABLE = _crc32c_table()


def crc32c(data):
    c = 0xFFFFFFFF
    for b in data:
        c = _TABLE[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


def parse_journal(data):
    """(state, entries): state "sound", "committed", "ended" (committed, its run having said it
    was done), "foreign" or "damaged"; entries a list of (name, before_crc, flags,
    [(offset, before, after)]) when the journal is whole."""
    if data is None or len(data) < 24 or data[:8] != b"TrayMixJ":
        return "damaged", []
    version, count, length, crc = struct.unpack_from("<IIII", data, 8)
    if crc32c(data[:20]) != crc:
        return "damaged", []
    if version not in (2, 3, 4):
        return "foreign", []
    body = data[24:24 + length]
    if len(body) != length:
        return "damaged", []
    rest = data[24 + length:]
    if rest not in (b"", MARK) and not (version == 4 and rest == MARK + ENDED):
        return "damaged", []
    entries, at = [], 0
    try:
        for _ in range(count):
            start = at
            (n,) = struct.unpack_from("<H", body, at)
            name = body[at + 2:at + 2 + n].decode("utf-8")
            at += 2 + n
            (before_crc,) = struct.unpack_from("<I", body, at)
            at += 4
            flags = 0
            if version >= 3:
                flags = body[at]
                at += 1
            k = body[at]
            at += 1
            changes = []
            for _ in range(k):
                changes.append(struct.unpack_from("<HBB", body, at))
                at += 4
            (entry_crc,) = struct.unpack_from("<I", body, at)
            if crc32c(body[start:at]) != entry_crc:
                return "damaged", []
            at += 4
            entries.append((name, before_crc, flags, changes))
    except (struct.error, IndexError, UnicodeDecodeError):
        return "damaged", []
    if at != len(body):
        return "damaged", []
    return ("ended" if rest == MARK + ENDED else "committed" if rest == MARK else "sound"), \
        entries


def journal_of_this_run(data, pristine):
    """Whether the journal is whole and exactly what a deal of the pristine session writes: every
    entry a tray unit, its checksum that of the unit before, its bytes a deal's."""
    state, entries = parse_journal(data)
    if state not in ("sound", "committed", "ended"):
        return False
    for name, before_crc, _flags, changes in entries:
        unit = pristine.get(name)
        if unit is None or not on_tray(unit) or crc32c(unit) != before_crc:
            return False
        after = bytearray(unit)
        for offset, before, new in changes:
            if offset >= len(unit) or unit[offset] != before:
                return False
            after[offset] = new
        x, y = struct.unpack_from("<ii", after, 4)
        if bytes(after) != dealt(unit, x, y):
            return False
    return True


def readable_names(data, units):
    """The units whose names stand whole where the layout puts entry names, walking the entries
    from a header whose own checksum holds; [] when the header cannot be trusted."""
    if data is None or len(data) < 24 or data[:8] != b"TrayMixJ" or \
            crc32c(data[:20]) != struct.unpack_from("<I", data, 20)[0]:
        return []
    version = struct.unpack_from("<I", data, 8)[0]
    found, at = [], 24
    while at + 2 <= len(data):
        (n,) = struct.unpack_from("<H", data, at)
        name = data[at + 2:at + 2 + n].decode("utf-8", "replace")
        if at + 2 + n > len(data):
            break
        if name in units:
            found.append(name)
        at += 2 + n + 4 + (1 if version >= 3 else 0)
        if at >= len(data):
            break
        at += 1 + 4 * data[at] + 4
    return found


# How a unit's state reads in a report.
WORDS = {"before": "its bytes from before", "dealt": "exactly its dealt bytes",
         "both": "its bytes from before, which are its deal too", "other": "other bytes",
         "missing": "no file"}


# --- The session as the judge sees it. -------------------------------------------------------

def tray_units(snapshot):
    return sorted(n for n, d in snapshot.items() if is_unit(n) and on_tray(d))


def undo_files_of(unit, snapshot):
    stem = unit[:-4].lower()
    return [n for n in snapshot if n.lower() == stem + ".vcu"]


def named(unit, text):
    return re.search(r"(?<![\w.$])" + re.escape(unit) + r"(?![\w$])", text) is not None


def more_count(text):
    return sum(int(n) for n in re.findall(r" and (\d+) more", text)) + \
        len(re.findall(r"One unit whose name cannot be read", text)) + \
        sum(int(units or more) for units, more in
            re.findall(r"(?:(\d+) units?|, and (\d+)) whose names cannot be read", text))


# A list beside a record set aside, of every unit that may still be mixed.
LIST = re.compile(re.escape(JOURNAL) + r"\.[\w.-]+\.txt")


def list_lines(data):
    """The names a list holds, one a line: UTF-8, a byte-order mark and CR LF line ends allowed
    (as Windows' own tools write a text file); None when it is not such a text."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return None
    text = text.removeprefix("\ufeff")
    if text and not text.endswith("\n"):
        return None  # cut short
    return text.replace("\r\n", "\n").split("\n")[:-1] if text else []


class Session:
    """The pristine session (before the run) and what a snapshot of it holds, unit by unit."""

    def __init__(self, pristine, damaged_unit=None):
        self.p = pristine
        self.tray = [u for u in tray_units(pristine) if u != damaged_unit]
        self.all_tray = tray_units(pristine)
        self.positions = sorted(struct.unpack_from("<ii", pristine[u], 4) for u in self.all_tray)
        self.damaged_unit = damaged_unit

    def state(self, unit, snapshot):
        now = snapshot.get(unit)
        if now is None:
            return "missing"
        if len(now) != len(self.p[unit]):
            return "other"
        x, y = struct.unpack_from("<ii", now, 4)
        is_before = now == self.p[unit]
        is_dealt = now == dealt(self.p[unit], x, y) and (x, y) in self.positions
        return "both" if is_before and is_dealt else "before" if is_before else \
            "dealt" if is_dealt else "other"

    def states(self, snapshot):
        return {u: self.state(u, snapshot) for u in self.tray}

    def half(self, snapshot):
        """The units that make the session half mixed, or [] when it is not."""
        states = self.states(snapshot)
        not_before = [u for u, s in states.items() if s not in ("before", "both")]
        not_dealt = [u for u, s in states.items() if s not in ("dealt", "both")]
        if not not_before or not not_dealt:
            if not not_before or self.damaged_unit:
                return []
            # Every unit dealt: the positions must still be the tray's, none twice, none lost;
            # else each unit not as it was is one the player must hear of.
            now = sorted(struct.unpack_from("<ii", snapshot[u], 4) for u in self.tray)
            return [] if now == self.positions else \
                [u for u in self.tray if snapshot[u] != self.p[u]] or ["positions " + repr(now)]
        return not_before

    def others_unchanged(self, reference, snapshot):
        """Files that are neither tray units, their undo histories nor journals, changed."""
        changed = []
        for name in set(reference) | set(snapshot):
            if name.startswith(JOURNAL) or name in self.all_tray or name == self.damaged_unit:
                continue
            if name.lower().endswith(".vcu") and any(
                    name in undo_files_of(u, self.p) for u in self.all_tray):
                continue
            if reference.get(name) != snapshot.get(name):
                changed.append(name)
        return sorted(changed)


# --- The table of sentences. -----------------------------------------------------------------
# Each shape: (key, where it may stand, pattern). "head" opens a line printed as a notice;
# "error" opens a line printed as an error; "tail" follows a head; "trouble" follows an error
# after ". " and says the run could not put everything back. Patterns match a whole sentence;
# the final full stop is optional, as errors get theirs from the printer. Claims are checked in
# Judge.check_<key>. A new sentence of the program is added here and in one check.
S = r"(?P<session>{SESSION})"  # the session's own name, filled in by the judge
NAMES = r"(?P<names>.+?)"
WHY = r"(?P<why>.+?)"
REC = r"(?P<record>\.traymixer-journal\.[\w.-]+?)"
MIX = r"An interrupted mix of session " + S
# The mix of a record that says its run was done: never told as interrupted.
LAST = r"The last mix of session " + S
TRY_AGAIN = (r"(?:Close the program that uses its files or free the disk|Change the "
             r"permissions of the session's files so that TrayMixer may read and write them), "
             r"then open the folder again or press MIX 'EM UP")
CHECK_THEM = (r" Check (?:it|them) when the session is loaded into Tavrel; a copy of the session "
              r"made before that run puts (?:it back as it was|them back as they were)\.")
SENTENCES = [
    # Recovery's notices.
    ("undone", "head", MIX + r" was undone: every unit is back where it was\."),
    ("undone_but", "head", MIX + r" was undone, but for (?:one unit that was changed, moved or "
     r"removed since, which was left as it is|\d+ units that were changed, moved or removed "
     r"since, which were left as they are): " + NAMES + r"\."),
    ("finished", "head", MIX + r" was finished: the undo histories of its mixed units were "
     r"deleted\."),
    ("finished_but", "head", MIX + r" was (?:not finished: (?:its unit no longer holds what the "
     r"mix gave it, so it was left as it is|none of its units holds what the mix gave it any "
     r"more, so they were left as they are)|finished, but for (?:one unit that no longer holds "
     r"what the mix gave it, which was left as it is|\d+ units that no longer hold what the mix "
     r"gave them, which were left as they are)): " + NAMES + r"\."),
    # Undo histories that still cannot be deleted follow, in a sentence of their own.
    ("finished_left", "head", MIX + r" was finished\."),
    ("ended", "head", LAST + r" had finished: the undo histories it had left were deleted now\."),
    ("ended_left", "head", LAST + r" had finished\."),
    ("ended_but", "head", LAST + r" had finished; (?:one unit no longer holds what the mix gave "
     r"it and was left as it is|\d+ units no longer hold what the mix gave them and were left as "
     r"they are): " + NAMES + r"\."),
    ("not_yet", "head", r"(?P<mix>An interrupted|The last) mix of session " + S + r" could not "
     r"be (?P<what>finished|undone|checked) yet: " + WHY + r"\. Nothing is lost: its record was "
     r"kept\."),
    ("not_checked", "head", r"The record of the last run of session " + S + r" \(\.traymixer-"
     r"journal\) could not be checked yet: " + WHY + r"\. Nothing was changed; the record was "
     r"kept where it is\."),
    ("damaged", "head", r"The record of the last run of session " + S + r" \(\.traymixer-journal"
     r"\) is damaged, so what that run did could not be checked\. Nothing was changed; the "
     r"record was set aside as " + REC + r"\."),
    ("foreign", "head", r"Session " + S + r" held a record of a run \(\.traymixer-journal\) that "
     r"this version of TrayMixer did not write\. Nothing was changed; it was set aside as " +
     REC + r"\."),
    ("odd", "head", r"Session " + S + r" held a folder, a link or another special file named "
     r"\.traymixer-journal, where TrayMixer keeps the record of a run\. Nothing was changed; it "
     r"was set aside as " + REC + r"\."),
    # The run's own notice.
    ("done", "head", r"Done shuffling Session " + S + r"\."),
    # What may follow a notice.
    ("undo_gone", "tail", r"The undo histor(?:y of " + NAMES + r" was|ies of these \d+ units "
     r"were) gone already(?:: (?P<names2>.+?))?\."),
    ("kept_as", "tail", r"The record of the run was kept as " + REC + r"\."),
    ("undo_left_now", "tail", r"(?:The undo history (?P<undos>.+?) could not be deleted \(" + WHY +
     r"\) and was left as it is|These undo histories could not be deleted \((?P<why2>.+?)\) and "
     r"were left as they are: (?P<undos2>.+?))\."),
    ("record_removed", "tail", r"The record of the run \(\.traymixer-journal\) was removed; "
     r"TrayMixer does not try again\."),
    ("none_mixed", "tail", r"None of the units it still names clearly holds what that run gave "
     r"it\."),
    ("no_name", "tail", r"No unit name can be read in it\."),
    ("maybe_mixed", "tail", r"(?:One unit whose name cannot be read in it may still be mixed|"
     r"\d+ units whose names cannot be read in it may still be mixed|This unit may still be "
     r"mixed: " + NAMES + r"|These \d+ units may still be mixed: (?P<names2>.+?)(?:, all listed "
     r"in (?P<list>\.traymixer-journal\.[\w.-]+?\.txt)(?:, and \d+ whose names cannot be "
     r"read)?)?)\." + CHECK_THEM),
    ("changed_since", "tail", r"(?:One unit was changed or is held by another program since it "
     r"was mixed, and its undo history was left alone|These \d+ units were changed or are held "
     r"by another program since they were mixed, and their undo histories were left alone): " +
     NAMES + r"\."),
    ("unread_again", "tail", r"(?:One unit could not be read again to see whether it still "
     r"holds what the mix gave it|These \d+ units could not be read again to see whether they "
     r"still hold what the mix gave them) \(" + WHY + r"\), so (?:its undo history was|their undo "
     r"histories were) left: " + NAMES + r"\."),
    ("undo_not_deleted", "tail", r"(?:The undo history (?P<undos>.+?) could not be deleted \(" +
     WHY + r"\)|These undo histories could not be deleted \((?P<why2>.+?)\): (?P<undos2>.+?))\."),
    ("folder_unsaved", "tail", r"The deletions in the folder could not be saved safely to disk "
     r"\(" + WHY + r"\)\."),
    ("run_record_kept", "tail", r"The record of the run \(\.traymixer-journal\) was kept: when "
     r"the folder is next opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete "
     r"the undo histories of the units that still hold what the mix gave them\."),
    ("try_again", "tail", TRY_AGAIN + r"\.?"),
    # After a record that could not be set aside: its list, which could not be taken away.
    ("list_left", "tail", r"The units it names that may still be mixed are listed in "
     r"(?P<list>\.traymixer-journal\.[\w.-]+?\.txt)\.?"),
    # Errors. Every one says the run, or the recovery, stopped.
    ("cannot_file", "error", r"Cannot (?:open|create) file (?P<file>.+?)(?: \(" + WHY + r"\))?"),
    ("cannot_folder", "error", r"Cannot open folder (?P<file>.+?): " + WHY),
    ("changed_in_run", "error", r"Unit file (?P<file>.+?) was changed by another program while "
     r"the run was under way"),
    ("two_names", "error", r"Unit files .+? and .+? are one file under two names, which a run "
     r"would deal twice; remove one of the names or give it a copy of its own"),
    ("not_a_record", "error", r"Unit file (?P<file>.+?) is \d+ bytes long, not one unit record "
     r"of 1564 bytes"),
    ("range", "error", r"Range check error|List index out of bounds|I/O error \d+"),
    ("read_record", "error", r"Cannot (?:read|open) the record of the last run of session " + S +
     r" \(\.traymixer-journal\): " + WHY),
    # Whether there is a record at all could not be told: nothing is claimed of one.
    ("look_for_record", "error", r"Cannot look for the record of the last run of session " + S +
     r" \(\.traymixer-journal\): " + WHY),
    ("journal_write", "error", r"Cannot (?:write|save) the record of the run \(\.traymixer-"
     r"journal\) of session " + S + r"(?: safely to disk)?(?:: " + WHY + r")?"),
    ("save_units", "error", r"Cannot save the (?:unit files|folder) of session " + S +
     r" safely to disk(?:: " + WHY + r")?"),
    ("save_units_plain", "error", r"Cannot save the unit files safely to disk: " + WHY),
    ("no_journal", "error", r"Session " + S + r" cannot be mixed: TrayMixer could not make its "
     r"record of the run \(\.traymixer-journal\) in the folder .+? \(" + WHY + r"\)"),
    ("busy", "error", r"Another run is working on the session in .+?; try again when it has "
     r"finished"),
    ("record_stays", "error", r"The record of the last run of session " + S + r" \(\.traymixer-"
     r"journal\) could not be (?:set aside as \S+|removed) \(" + WHY + r"\); it (?:stays where it "
     r"is, and is looked at again|goes) when the folder is next opened or MIX 'EM UP is pressed"),
    ("aside_not_removed", "error", r"The record of the last run of session " + S + r" was set "
     r"aside as " + REC + r", but its old name \.traymixer-journal could not be removed \(" + WHY +
     r"\); when the folder is next opened or MIX 'EM UP is pressed, this is told again and the "
     r"old name removed"),
    ("cut_short_stays", "error", r"Cannot remove the record of a run of session " + S +
     r" \(\.traymixer-journal\) that was cut short: " + WHY),
    ("odd_stays", "error", r"Session " + S + r" holds a folder, a link or another special file "
     r"named \.traymixer-journal, where TrayMixer keeps the record of a run, and it could not be "
     r"set aside \(" + WHY + r"\)\. Remove it or give it another name, then open the folder "
     r"again or press MIX 'EM UP"),
    # The file services' refusals, "Cannot VERB NAME: REASON", after the more particular ones.
    ("cannot_do", "error", r"Cannot (?:delete|list|read|write|save|remove|rename|look at) "
     r"(?P<file>.+?): " + WHY),
    # After an error: what the run could not put back.
    ("left_mixed", "trouble", r"Session " + S + r" was left mixed, since its record of the run "
     r"(?:says the run was finished and could not be changed \(" + WHY + r"\); the undo "
     r"histories go|could not be changed safely \(" + WHY.replace("why", "why2") + r"\); when the "
     r"folder is next opened or MIX 'EM UP is pressed, the run is finished or undone as the "
     r"record on the disk says)(?: when the folder is next opened or MIX 'EM UP is pressed)?"),
    ("not_put_back", "trouble", r"Session " + S + r" could not be put back yet \(" + WHY +
     r"\)\. Nothing is lost: its record of the run was kept\."),
    ("put_back_but", "trouble", r"Every (?P<other>other )?unit of session " + S + r" was put "
     r"back as it was(?:; (?:this unit was changed by another program meanwhile and was left as "
     r"it is|these \d+ units were changed by another program meanwhile and were left as they "
     r"are): " + NAMES + r")?(?:\. Its record of the run \(\.traymixer-journal\) could not be "
     r"removed \((?P<why>.+?)\); it goes when the folder is next opened or MIX 'EM UP is "
     r"pressed)?"),
]
def compiled(session_name):
    """The table for one session: its name in place, so that no name runs over a sentence."""
    return [(key, where, re.compile(pattern.replace("{SESSION}", re.escape(session_name))))
            for key, where, pattern in SENTENCES]


def read_line(line, table):
    """The sentences of one printed line, [(key, match)], or None when no shape reads it whole.
    A notice is a head and tails; an error a head and, after ". ", trouble and its tails."""
    def go(at, wanted):
        if at == len(line):
            return []
        for key, where, pattern in table:
            if where not in wanted:
                continue
            # Every way the pattern can end here, shortest first, the rest read on from there.
            for end in _ends(pattern, line, at):
                rest = line[end:]
                if rest.startswith(". ") and where in ("error", "trouble"):
                    follow = go(end + 2, ("trouble", "tail"))
                elif rest.startswith(" ") and where not in ("error",):
                    follow = go(end + 1, ("tail",))
                elif rest in ("", ".") and end + len(rest) == len(line):
                    follow = []
                else:
                    continue
                if follow is not None:
                    return [(key, pattern.fullmatch(line, at, end))] + follow
        return None
    return go(0, ("head", "error"))


def _ends(pattern, line, at):
    return [end for end in range(at + 1, len(line) + 1) if pattern.fullmatch(line, at, end)]


def _names_in(match, units):
    text = "".join(g or "" for k, g in match.groupdict().items() if k.startswith("names"))
    return [u for u in units if named(u, text)]


# --- What an invocation's lines tell, read as sentences: [(line, [(key, match)])]. ----------

WHERE = {key: where for key, where, _ in SENTENCES}
# The heads that tell of a recovery.
RECOVERY_HEADS = ("undone", "undone_but", "finished", "finished_but", "damaged", "foreign", "odd",
                  "finished_left", "ended", "ended_left", "ended_but", "not_yet")


def _keys(read):
    return [key for _, sentences in read for key, _ in sentences]


def _errors(read):
    """The lines that begin with no notice's head: an error and what follows it."""
    return [(line, sentences) for line, sentences in read if WHERE[sentences[0][0]] != "head"]


def _told_error(read):
    return any(WHERE[sentences[0][0]] == "error" for _, sentences in read)


def _recovery_told(read):
    return any(key in RECOVERY_HEADS for key in _keys(read))


def _told_trouble(read):
    """Whether the error said the run was left mixed, or not put back, or its record stays."""
    return any(key in ("left_mixed", "not_put_back") or
               (key == "put_back_but" and "could not be removed" in line)
               for line, sentences in read for key, _ in sentences)


def _claims_record(read):
    """Whether an error speaks of a record it kept (all but the one that looked for it)."""
    return any(sentences[0][0] != "look_for_record" for _, sentences in _errors(read))


def _told_record_stays(read):
    """A record set aside keeps its own name too where the invocation said it could not take
    that away: the next opening sets it aside and tells again."""
    return any(key in ("record_stays", "aside_not_removed") and "could not be removed" in line
               for line, sentences in read for key, _ in sentences)


def _told_not_set_aside(read):
    """The names told set aside, then not moved where the folder has no second names, as an
    error after it says: each stays at its own name, to be moved at the next opening."""
    return {m.group(1) for line, _ in read
            for m in re.finditer(r"could not be set aside as (\S+) \(", line)}


def _made_files_written_over(before, after):
    """Every file the program makes is made new: a record set aside, its list, or anyone's file
    under such a name, stays as it was."""
    return [f"{name}, there before, was " + ("deleted" if name not in after else "written over")
            for name in sorted(before)
            if name.startswith(JOURNAL + ".") and after.get(name) != before[name]]


def _lists_no_notice_names(read, before, after):
    """A list no notice names is left only by an invocation killed before its notice."""
    listed = {m.group("list") for _, sentences in read for key, m in sentences
              if key in ("maybe_mixed", "list_left")}
    return [f"{name} was made, and no notice names it" for name in sorted(after)
            if name not in before and LIST.fullmatch(name) and name not in listed]


class Judge:
    """Judges the lines one invocation printed against the files before and after it."""

    def __init__(self, session, session_name):
        self.s = session
        self.table = compiled(session_name)
        self.own_name_may_stay = False
        self.was_run = False
        self.odd_after = None
        self.not_moved = set()

    def invocation(self, lines, before, after, was_run, killed=False, odd_after=None):
        """The contradictions: `before` the files when it began, `after` when it ended; `was_run`
        whether it was a mixing run (it may deal) or only an opening (it only recovers);
        `killed` whether it was killed before it could end; `odd_after`, where known, the names
        of the entries that are no plain files (folders, links, FIFOs) when it ended."""
        self.was_run = was_run
        self.odd_after = odd_after
        problems = []
        if was_run and not killed and not lines:
            # A run that ends says "Done shuffling" or why it stopped.
            problems.append("the run ended and told nothing")
        read, unread = self._read(lines)
        problems += unread
        self.own_name_may_stay = killed or _told_record_stays(read)
        self.not_moved = _told_not_set_aside(read)
        problems += _made_files_written_over(before, after)
        if not killed:
            problems += _lists_no_notice_names(read, before, after)
        problems += self._sentences_checked(read, before, after)
        if _told_error(read):
            problems += self._error_checked(read, before, after, was_run)
        return problems

    def _read(self, lines):
        """The lines read, [(line, sentences)], and a problem for each line no shape reads."""
        read, unread = [], []
        for line in lines:
            sentences = read_line(line, self.table)
            if sentences is None:
                unread.append("not recognised: " + line)
            else:
                read.append((line, sentences))
        return read, unread

    def _sentences_checked(self, read, before, after):
        """Each sentence's claims, its head's and its tails', against the files."""
        problems = []
        for line, sentences in read:
            head_key, head = sentences[0]
            tails = sentences[1:]
            check = getattr(self, "check_" + head_key, None)
            if check is not None:
                problems += [p + " | " + line for p in check(head, tails, before, after, line)]
            for key, match in tails:
                check = getattr(self, "tail_" + key, None)
                if check is not None:
                    problems += [p + " | " + line for p in check(match, before, after, line)]
        return problems

    def _error_checked(self, read, before, after, was_run):
        """What an error claims: the record it speaks of still at its name, unless a recovery
        was told; and a run that stopped with no trouble told put back all it wrote."""
        problems = []
        error_lines = [line for line, sentences in _errors(read)]
        if JOURNAL in before and JOURNAL not in after and not _recovery_told(read) and \
                _claims_record(read):
            problems.append("an error was told, yet the record that was there before is gone "
                            "from its name: " + " / ".join(error_lines))
        if was_run and JOURNAL not in before and not _told_trouble(read):
            changed = self._changed_by_the_run(before, after)
            if changed:
                problems.append("the run stopped with an error, yet changed " +
                                ", ".join(changed) + ": " + " / ".join(error_lines))
        return problems

    def _changed_by_the_run(self, before, after):
        """What differs from before: tray units, undo histories gone, and anything else."""
        changed = [u for u in self.s.all_tray if before.get(u) != after.get(u)]
        changed += [n for n in before if n.lower().endswith(".vcu") and n not in after]
        changed += self.s.others_unchanged(before, after)
        return sorted(set(changed))

    # Each check: the claims of one sentence against the files.
    def _units_as_before(self, told, before, after, names):
        """The units not named are back where they were."""
        out = []
        for u in self.s.tray:
            if u in names:
                continue
            state = self.s.state(u, after)
            if state not in ("before", "both"):
                out.append(f"told {told}, {u} is {state}")
        return out

    def _named_changed_since(self, told, before, after, names, kind):
        """Units named as changed since: before this opening they held neither what the run
        read nor what it gave them, and they were left as they were."""
        out = []
        for u in names:
            state = self.s.state(u, before)
            if state in kind and u != self.s.damaged_unit:
                out.append(f"told {u} {told}, it held {WORDS[state]}")
            if before.get(u) != after.get(u):
                out.append(f"told {u} was left as it is, it was changed")
        return out

    def check_undone(self, head, tails, before, after, line):
        out = self._units_as_before("every unit back", before, after, [])
        gone = [n for key, m in tails if key == "undo_gone" for n in _names_in(m, self.s.tray)]
        for u in self.s.tray:
            for undo in undo_files_of(u, self.s.p):
                if undo not in after and u not in gone:
                    out.append(f"told back, undo history {undo} gone, unnamed")
        return out

    def check_undone_but(self, head, tails, before, after, line):
        names = _names_in(head, self.s.all_tray)
        if not names and " more" not in head.group("names"):
            return ["told some units were left, named none of the session's units"]
        return self._units_as_before("undone but for others", before, after, names) + \
            self._named_changed_since("changed, moved or removed since", before, after, names,
                                      ("before", "both", "dealt"))

    def _finished(self, told, before, after, left, undo_left):
        out = []
        for u in self.s.tray:
            if u in left:
                continue
            state = self.s.state(u, after)
            if state not in ("dealt", "both"):
                out.append(f"told {told}, {u} is {state}")
            elif undo_files_of(u, after) and u not in undo_left:
                out.append(f"told {told}, {u} kept its undo history")
        return out

    def check_finished(self, head, tails, before, after, line):
        return self._told_interrupted(before) + self._finished("finished", before, after, [], [])

    def check_finished_but(self, head, tails, before, after, line):
        names = _names_in(head, self.s.all_tray)
        return self._told_interrupted(before) + \
            self._finished("finished but for others", before, after, names,
                           self._undo_left_now(tails)) + \
            self._named_changed_since("no longer holds what the mix gave it", before, after,
                                      names, ("dealt", "both"))

    def check_not_yet(self, head, tails, before, after, line):
        out = self._told_ended("the last mix", before) if head.group("mix") == "The last" \
            else self._told_interrupted(before)
        if JOURNAL not in after:
            out.append("told its record was kept, it is not at its name")
        elif JOURNAL in before and after[JOURNAL] != before[JOURNAL]:
            out.append("told its record was kept, it was changed")
        lost = [u for u in self.s.tray if self.s.state(u, after) == "other" and
                before.get(u) != after.get(u)]
        if lost:
            out.append("told nothing is lost, yet it left " + ", ".join(lost) +
                       " neither as before nor dealt")
        return out

    def check_not_checked(self, head, tails, before, after, line):
        out = []
        if JOURNAL not in after:
            out.append("told the record was kept where it is, it is not at its name")
        elif JOURNAL in before and after[JOURNAL] != before[JOURNAL]:
            out.append("told the record was kept where it is, it was changed")
        for name in set(before) | set(after):
            if not name.startswith(JOURNAL) and before.get(name) != after.get(name):
                out.append(f"told nothing changed, {name} changed")
        return out

    def _run_ended(self, before):
        """Whether the record this opening found says its run had said it was done."""
        return JOURNAL in before and parse_journal(before[JOURNAL])[0] == "ended"

    def _told_ended(self, told, before):
        if not self._run_ended(before):
            return [f"told {told}, the record does not say its run was done"]
        return []

    def _told_interrupted(self, before):
        if self._run_ended(before):
            return ["told an interrupted mix, the record says its run was done"]
        return []

    def _undo_left_now(self, tails):
        """The units whose undo histories a sentence after the head says were left."""
        text = "".join(m.group("undos") or m.group("undos2") or ""
                       for key, m in tails if key == "undo_left_now")
        return [u for u in self.s.all_tray
                if any(named(undo, text) for undo in undo_files_of(u, self.s.p))]

    def check_finished_left(self, head, tails, before, after, line):
        left = self._undo_left_now(tails)
        out = self._finished("finished but for undo histories", before, after, [], left)
        if not left:
            out.append("told finished, named no undo history left")
        return out

    def check_ended(self, head, tails, before, after, line):
        return self._told_ended("the run had finished", before) + \
            self._finished("finished", before, after, [], [])

    def check_ended_left(self, head, tails, before, after, line):
        return self._told_ended("the run had finished", before) + \
            self.check_finished_left(head, tails, before, after, line)

    def check_ended_but(self, head, tails, before, after, line):
        names = _names_in(head, self.s.all_tray)
        return self._told_ended("the run had finished", before) + \
            self._finished("finished but for others", before, after, names,
                           self._undo_left_now(tails)) + \
            self._named_changed_since("no longer holds what the mix gave it", before, after,
                                      names, ("dealt", "both"))

    def _set_aside(self, head, before, after, told):
        out = []
        record = head.group("record")
        if record not in after:
            out.append(f"told set aside as {record}, there is no such file")
        elif JOURNAL in before and after[record] != before[JOURNAL]:
            out.append(f"told set aside as {record}, it does not hold the record")
        if record not in after and (self.own_name_may_stay or record in self.not_moved) and \
                after.get(JOURNAL) == before.get(JOURNAL):
            # Told, then stopped or refused before the record's move where the folder has no
            # second names: it is moved at the next opening.
            out = []
        elif JOURNAL in after and not self.own_name_may_stay:
            out.append(f"told {told} set aside, the record is still at its name")
        for name in set(before) | set(after):
            if not name.startswith(JOURNAL) and before.get(name) != after.get(name):
                out.append(f"told nothing changed, {name} changed")
        return out

    def check_damaged(self, head, tails, before, after, line):
        out = self._set_aside(head, before, after, "damaged")
        if JOURNAL in before and journal_of_this_run(before[JOURNAL], self.s.p):
            out.append("told the record is damaged, it is whole and what this run wrote")
        return out

    def check_foreign(self, head, tails, before, after, line):
        out = self._set_aside(head, before, after, "foreign")
        if JOURNAL in before and parse_journal(before[JOURNAL])[0] != "foreign":
            out.append("told the record is another version's, it is not")
        return out

    def check_odd(self, head, tails, before, after, line):
        """An entry that is no plain file was moved from the record's name to the one told, and
        nothing else: never a record (a plain file), never a unit. A run goes on after it."""
        out = []
        record = head.group("record")
        if JOURNAL in before:
            out.append("told an odd entry held the record's name, it was a plain file")
        if record in after and record not in before:
            out.append(f"told an odd entry was set aside as {record}, a plain file is there: a "
                       "record was moved")
        if self.odd_after is not None and record not in self.odd_after and record not in after:
            out.append(f"told an odd entry was set aside as {record}, nothing is there")
        if not self.was_run:
            for name in set(before) | set(after):
                if not name.startswith(JOURNAL) and before.get(name) != after.get(name):
                    out.append(f"told nothing changed, {name} changed")
        return out

    def check_odd_stays(self, head, tails, before, after, line):
        """An entry that is no plain file still has the record's name."""
        if JOURNAL in after:
            return ["told an odd entry holds the record's name and could not be set aside, a "
                    "plain file has it"]
        if self.odd_after is not None and JOURNAL not in self.odd_after:
            return ["told an odd entry holds the record's name and could not be set aside, "
                    "nothing has it"]
        return []

    def check_aside_not_removed(self, head, tails, before, after, line):
        record = head.group("record")
        out = []
        if record not in after or JOURNAL not in after:
            out.append(f"told set aside as {record} and kept at its old name, it is not at both")
        elif after[record] != after[JOURNAL] or (JOURNAL in before and
                                                  after[JOURNAL] != before[JOURNAL]):
            out.append(f"told set aside as {record} and kept at its old name, they do not both "
                       "hold the record")
        return out

    def check_done(self, head, tails, before, after, line):
        """A finished run: every tray unit dealt; the undo histories gone but for those a
        sentence after names (by their units, or themselves)."""
        kept = [n for key, m in tails if key in ("changed_since", "unread_again")
                for n in _names_in(m, self.s.all_tray)]
        undo_named = "".join(m.group("undos") or m.group("undos2") or ""
                             for key, m in tails if key == "undo_not_deleted")
        kept += [u for u in self.s.all_tray
                 if any(named(undo, undo_named) for undo in undo_files_of(u, self.s.p))]
        out = self._finished("done shuffling", before, after, [], kept)
        if JOURNAL in after and not any(k in ("kept_as", "run_record_kept") for k, _ in tails):
            out.append("told done shuffling, the record is still at its name")
        return out

    def tail_unread_again(self, match, before, after, line):
        return [f"told the undo history of {u} was left, it is gone"
                for u in _names_in(match, self.s.all_tray)
                if undo_files_of(u, self.s.p) and not undo_files_of(u, after)]

    def tail_undo_not_deleted(self, match, before, after, line):
        text = match.group("undos") or match.group("undos2") or ""
        undos = [n for n in self.s.p if n.lower().endswith(".vcu") and named(n, text)]
        out = [f"told {n} could not be deleted, it is gone" for n in undos if n not in after]
        if not undos:
            out.append("told undo histories could not be deleted, named none of the session's")
        return out

    def tail_undo_left_now(self, match, before, after, line):
        return self.tail_undo_not_deleted(match, before, after, line)

    def tail_record_removed(self, match, before, after, line):
        return [] if JOURNAL not in after or self.own_name_may_stay else \
            ["told the record of the run was removed, it is still at its name"]

    def tail_run_record_kept(self, match, before, after, line):
        return [] if JOURNAL in after else ["told the record of the run was kept, it is not at "
                                            "its name"]

    def tail_no_name(self, match, before, after, line):
        readable = readable_names(before.get(JOURNAL), self.s.all_tray)
        return [f"told no unit name can be read in the record, {', '.join(readable)} can"] \
            if readable else []

    def tail_undo_gone(self, match, before, after, line):
        return [f"told the undo history of {u} was gone already, it was there"
                for u in _names_in(match, self.s.tray)
                if any(n in before for n in undo_files_of(u, self.s.p))
                and u != self.s.damaged_unit]

    def tail_kept_as(self, match, before, after, line):
        record = match.group("record")
        return [] if record in after else [f"told the record was kept as {record}, it was not"]

    def tail_maybe_mixed(self, match, before, after, line):
        out = [f"told {u} may still be mixed, it holds its bytes from before"
               for u in _names_in(match, self.s.tray) if self.s.state(u, before) == "before"]
        listing = match.group("list")
        if listing:
            out += self.list_problems(listing, match, after)
            if listing in after:
                lines = list_lines(after[listing]) or []
                out += [f"told {u} may still be mixed (listed in {listing}), it holds its bytes "
                        "from before" for u in lines if u in self.s.tray and
                        self.s.state(u, before) == "before"]
                told = re.search(r"These (\d+) units", match.group(0))
                unread = re.search(r", and (\d+) whose names cannot be read", match.group(0))
                count = int(told.group(1)) - (int(unread.group(1)) if unread else 0) \
                    if told else len(lines)
                if len(lines) != count:
                    out.append(f"told {count} units are listed in {listing}, it lists "
                               f"{len(lines)}")
        return out

    def tail_list_left(self, match, before, after, line):
        return self.list_problems(match.group("list"), match, after)

    def list_problems(self, listing, match, snapshot):
        """A list named: there, whole, one unit of the session a line, none twice, every unit
        the notice names in it."""
        if listing not in snapshot:
            return [f"told the units are all listed in {listing}, there is no such file"]
        lines = list_lines(snapshot[listing])
        if lines is None:
            return [f"told the units are all listed in {listing}, it is no whole text"]
        out = [f"{listing} lists {u!r}, no tray unit of the session" for u in lines
               if u not in self.s.all_tray]
        if len(set(lines)) != len(lines):
            out.append(f"{listing} lists a unit twice")
        out += [f"told {u} is listed in {listing}, it is not"
                for u in _names_in(match, self.s.all_tray) if u not in lines]
        return out

    def tail_changed_since(self, match, before, after, line):
        # In these tests no other program changes or holds a unit after its deal.
        out = []
        for u in _names_in(match, self.s.all_tray):
            if self.s.state(u, after) in ("dealt", "both") and u != self.s.damaged_unit:
                out.append(f"told {u} was changed or is held by another program since it was "
                           "mixed, it holds exactly its deal and nothing holds it")
            if not undo_files_of(u, after) and undo_files_of(u, self.s.p):
                out.append(f"told the undo history of {u} was left alone, it is gone")
        return out

    def tail_left_mixed(self, match, before, after, line):
        return [] if JOURNAL in after else ["told left mixed to be finished or undone by the "
                                            "record, the record is not at its name"]

    def tail_not_put_back(self, match, before, after, line):
        return [] if JOURNAL in after else ["told its record was kept, it is not at its name"]

    def tail_put_back_but(self, match, before, after, line):
        names = _names_in(match, self.s.all_tray)
        out = self._units_as_before("put back", before, after, names)
        for u in names:
            if self.s.state(u, after) in ("before", "both", "dealt") and \
                    u != self.s.damaged_unit:
                out.append(f"told {u} was changed by another program meanwhile, it holds "
                           f"{WORDS[self.s.state(u, after)]}")
        if match.group("why") and JOURNAL not in after:
            out.append("told its record could not be removed, it is not at its name")
        return out

    def final(self, snapshot, lines, last_lines=None):
        """After the last clean opening: no record at its name, no other file changed, and no
        session half mixed unless every unit it leaves is named or counted, its record kept."""
        problems = []
        if JOURNAL in snapshot:
            problems.append("the journal is still at its name after the last opening")
        problems += [f"{n}, no tray unit, changed" for n in
                     self.s.others_unchanged(self.s.p, snapshot)]
        # A list is on the disk before a notice names it: whatever came after, it is there,
        # and the units it lists are named.
        lists = []
        for line in lines:
            for key, match in read_line(line, self.table) or []:
                if key in ("maybe_mixed", "list_left") and match.group("list"):
                    problems += [p + " (at the end)" for p in
                                 self.list_problems(match.group("list"), match, snapshot)]
                    lists.append("\n".join(list_lines(snapshot.get(match.group("list"), b""))
                                           or []))
        lines = lines + lists
        half = self.s.half(snapshot)
        states = self.s.states(snapshot)
        if not half and any(st == "dealt" for st in states.values()):
            # Finished: an undo history left must be named by the last opening's words.
            # A record set aside stays till the player acts: what any opening told counts then.
            # So does an undo history told left where the record went: it is told only once.
            set_aside = any(n.startswith(JOURNAL + ".") for n in snapshot) or \
                any("TrayMixer does not try again" in line for line in lines)
            last = "\n".join(lines if set_aside or last_lines is None else last_lines)
            left = [u for u in self.s.tray if undo_files_of(u, snapshot) and not named(u, last)
                    and not all(named(undo, last) for undo in undo_files_of(u, snapshot))]
            if len(left) > more_count(last):
                problems.append("finished, yet undo histories left, unnamed: " + ", ".join(left))
        if half:
            text = "\n".join(lines)
            unnamed = [u for u in half if not named(u, text)]
            if len(unnamed) > more_count(text):
                problems.append("half mixed, unnamed: " + ", ".join(unnamed))
            if not any(n.startswith(JOURNAL) for n in snapshot):
                problems.append("half mixed, and no record of the run kept")
        return problems


def snapshot(folder):
    return files(folder) if os.path.isdir(folder) else {}
