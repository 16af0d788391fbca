// The find panel in real webviews: panel, matching, stepping, keys, debounce and both highlight paths.
#include <gtest/gtest.h>

#include "page_texts.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_url.h"

namespace quab_test {
namespace {

// Page helpers: a key press on a target (returns whether the page's default was cancelled), typing
// into the find field, and the current matches as the highlight registry or the marks hold them.
const char* helpers = R"(
window.press = (target, init) => {
  const event = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init));
  target.dispatchEvent(event);
  return event.defaultPrevented;
};
window.typeInto = (text) => {
  const input = document.querySelector('#quab-find-panel input');
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
window.activeText = () => {
  const mark = document.querySelector('mark[data-quab-find-active]');
  if (mark) return mark.parentElement.id + ':' + mark.textContent;
  const active = CSS.highlights.get('quab-find-active');
  if (!active) return null;
  const [range] = active;
  return range.startContainer.parentElement.id + ':' + range.toString();
};
window.counterText = () => document.querySelector('#quab-find-panel [data-quab-find-counter]').textContent;
true)";

// Each test gets its own fixture object, and with it its own server and page. The tests drive the
// panel through window.quabFind or through key events sent with the page helpers, then read the
// result back as JSON.
class FindPanel : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // Wraps the given body in a minimal document, serves it from the loopback server and opens it
    // in a window. The helpers go in after the page is open because they are globals of that
    // document. They look up the panel's input when called, so they can be installed before the
    // panel exists.
    platform::Window open(const std::string& body, bool enable_find = true) {
        auto config =
            config_for(html_page_url(server, "<!doctype html><html><head></head><body>" + body + "</body></html>"));
        // The setting has to be in the configuration before the window opens, since the test that
        // passes false expects the page to come up without quabFind.
        config.windows[0].enable_find = enable_find;
        auto window = open_configured(config);
        install_in_page(window, helpers);
        return window;
    }

    // TearDown runs before the members are destroyed, so the windows are closed while the server
    // they load from is still there.
    LoopbackServer server;
};

// Follows the panel through its life: absent, built by the first open, focused, hidden by close,
// and reused by the next open. Most of the expected values are exact, so a change of label, order
// or style in the panel has to be made here too.
TEST_F(FindPanel, FirstOpenBuildsThePanelAndCloseHidesIt) {
    auto window = open("<p>text</p>");
    EXPECT_EQ(js(window, "document.getElementById('quab-find-panel')"), nullptr) << "built only on first use";
    auto opened = js(window, "quabFind.open()");
    // quabFind.open() returns the whole state object. An activeIndex of -1 means that no match is
    // current, which keeps it apart from 0, the first match.
    EXPECT_EQ(opened, nlohmann::json({{"enabled", true},
                                      {"isOpen", true},
                                      {"query", ""},
                                      {"matchCount", 0},
                                      {"activeIndex", -1},
                                      {"truncated", false}}));
    // Everything is gathered in one evaluation and returned as plain strings and booleans, because
    // elements and style objects do not survive the trip through JSON. The counter and the status
    // are looked up by position, children 1 and 5, so the order of the children matters here.
    auto panel = js(window, R"((() => {
        const panel = document.getElementById('quab-find-panel');
        const style = getComputedStyle(panel);
        return {
          parent: panel.parentElement.tagName, role: panel.getAttribute('role'), label: panel.getAttribute('aria-label'),
          visible: panel.getAttribute('data-visible'), display: style.display, position: style.position,
          top: style.top, right: style.right, z: style.zIndex,
          styleParent: document.getElementById('quab-find-style').parentElement.tagName,
          children: Array.from(panel.children).map((c) => [c.tagName, c.getAttribute('type'), c.textContent,
            c.getAttribute('title'), c.getAttribute('aria-label')]),
          input: (({ autocomplete, placeholder }) => ({ autocomplete, placeholder }))(panel.querySelector('input')),
          spellcheck: panel.querySelector('input').getAttribute('spellcheck'),
          counter: panel.children[1].hasAttribute('data-quab-find-counter'),
          status: panel.children[5].hasAttribute('data-quab-find-status'),
        };
      })())");
    EXPECT_EQ(panel["parent"], "BODY");
    EXPECT_EQ(panel["role"], "search");
    EXPECT_EQ(panel["label"], "Find in page");
    EXPECT_EQ(panel["visible"], "true");
    EXPECT_EQ(panel["display"], "flex");
    EXPECT_EQ(panel["position"], "fixed");
    EXPECT_EQ(panel["top"], "14px");
    EXPECT_EQ(panel["right"], "14px");
    // This is the largest signed 32-bit integer, so a page element cannot be given a higher
    // z-index to cover the panel.
    EXPECT_EQ(panel["z"], "2147483647");
    EXPECT_EQ(panel["styleParent"], "HEAD");
    // Each row is tag, type, text, title and aria-label. A null stands for an attribute that is
    // absent, as getAttribute returns it, so a title added to the input would fail here.
    EXPECT_EQ(panel["children"], nlohmann::json::parse(R"([
        ["INPUT", "search", "", null, "Find in page"],
        ["SPAN", null, "0/0", null, null],
        ["BUTTON", "button", "<", "Find Previous", "Find Previous"],
        ["BUTTON", "button", ">", "Find Next", "Find Next"],
        ["BUTTON", "button", "x", "Close Find", "Close Find"],
        ["SPAN", null, "", null, null]])"));
    EXPECT_EQ(panel["input"], nlohmann::json({{"autocomplete", "off"}, {"placeholder", "Find"}}));
    EXPECT_EQ(panel["spellcheck"], "false");
    EXPECT_TRUE(panel["counter"]);
    EXPECT_TRUE(panel["status"]);
    // The field takes the focus in the next frame.
    EXPECT_TRUE(run_until(
        [&] {
            // The result is tested before it is dereferenced, so an evaluation that yields nothing
            // counts as not focused yet and the loop tries again.
            auto focused = eval(window, "document.activeElement === document.querySelector('#quab-find-panel input')");
            return focused && *focused == true;
        },
        3s));

    EXPECT_EQ(js(window, "quabFind.close().isOpen"), false);
    // Closing removes the attribute instead of setting it to false, and the computed display
    // follows from that. The panel element itself stays in the document.
    EXPECT_EQ(js(window, "document.getElementById('quab-find-panel').hasAttribute('data-visible')"), false);
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('quab-find-panel')).display"), "none");
    js(window, "quabFind.open()");
    // The selector covers two ids, so 2 means one panel and one style element. A second open that
    // built its own would give 3 or 4.
    EXPECT_EQ(js(window, "document.querySelectorAll('#quab-find-panel, #quab-find-style').length"), 2)
        << "later opens reuse the panel";
}

// Each kind of content holds a word of its own, so the count for a query tells whether that kind
// is searched. Text hidden by CSS is found, while text under hidden or aria-hidden="true", in form
// fields, in scripts and styles, or in editable content is not.
TEST_F(FindPanel, MatchesFollowTheSearchableText) {
    // The word split is cut by a b element into spl and it, and is expected to have no match: a
    // match lies within one text node. The searchable text here contains no letter x, and the last
    // query relies on that, so keep it so when adding content.
    auto window = open(R"(
        <p id="plain">aaaa Hello HELLO hello</p>
        <p id="split"><b>spl</b>it</p>
        <p id="styled" style="display:none">sheetonly</p>
        <input value="fieldtext"><textarea>areatext</textarea>
        <select><option>optiontext</option></select>
        <script>var scripttext = 1;</script><style>.styletext {}</style><noscript>noscripttext</noscript>
        <div contenteditable="true"><span>editabletext</span></div>
        <div hidden><span>hiddentext</span></div>
        <div aria-hidden="true"><span>ariatext</span></div>
        <div aria-hidden="false"><span id="shown">ariashown</span></div>)");
    js(window, "quabFind.open()");
    struct Case {
        const char* query;
        int count;
    } cases[] = {
        {"hello", 3},        {"HeLLo", 3},        {"split", 0},
        {"sheetonly", 1},    {"fieldtext", 0},    {"areatext", 0},
        {"optiontext", 0},   {"scripttext", 0},   {"styletext", 0},
        {"noscripttext", 0}, {"editabletext", 0}, {"hiddentext", 0},
        {"ariatext", 0},     {"ariashown", 1},    {"x", 0},  // the panel's own close button is no match
    };
    for (const auto& c : cases) {
        // Dumping the query as JSON gives a quoted and escaped JavaScript string literal, so the
        // text can be spliced into the call.
        auto state = js(window, std::string("quabFind.search(") + nlohmann::json(c.query).dump() + ")");
        EXPECT_EQ(state["matchCount"], c.count) << c.query;
        // A search makes its first match the current one at once, so any hit gives index 0 and no
        // hit gives -1.
        EXPECT_EQ(state["activeIndex"], c.count > 0 ? 0 : -1) << c.query;
        // The counter counts from one while activeIndex counts from zero. Three hits for hello
        // give index 0 and the text 1/3; no hits give -1 and 0/0.
        EXPECT_EQ(js(window, "counterText()"), std::to_string(c.count > 0 ? 1 : 0) + "/" + std::to_string(c.count))
            << c.query;
        EXPECT_EQ(js(window, "document.querySelector('#quab-find-panel [data-quab-find-status]').textContent"),
                  c.count > 0 ? "" : "No results")
            << c.query;
    }
    // Matches never overlap: aa in aaaa is found at 0 and 2.
    js(window, "quabFind.search('aa')");
    // The offsets are positions in the text node of the first paragraph, which begins with aaaa. A
    // search that moved on by one character after a hit would also report 1, giving three ranges
    // instead of two.
    EXPECT_EQ(js(window, "Array.from(CSS.highlights.get('quab-find-match')).map((r) => r.startOffset)"),
              nlohmann::json({0, 2}));
    // The field shows what was searched; an empty search clears everything.
    EXPECT_EQ(js(window, "document.querySelector('#quab-find-panel input').value"), "aa");
    auto empty = js(window, "quabFind.search('')");
    EXPECT_EQ(empty["matchCount"], 0);
    EXPECT_EQ(empty["activeIndex"], -1);
    // The registry entry itself is gone after an empty search, not merely left without ranges.
    EXPECT_EQ(js(window, "CSS.highlights.has('quab-find-match')"), false);
    // An empty query is not a failed search: the status stays blank here, whereas a query without
    // hits puts No results there.
    EXPECT_EQ(js(window, "document.querySelector('#quab-find-panel [data-quab-find-status]').textContent"), "");
}

// The three sizes sit just below, at and above the limit. Exactly 1000 matches already count as
// truncated, since the search stops on reaching the limit without finding out whether more text
// would match.
TEST_F(FindPanel, SearchStopsAtAThousandMatches) {
    auto window = open("<p id='many'></p>");
    js(window, "quabFind.open()");
    struct Case {
        int words;
        int count;
        bool truncated;
        const char* counter;
    } cases[] = {{999, 999, false, "1/999"}, {1000, 1000, true, "1/1000+"}, {1500, 1000, true, "1/1000+"}};
    for (const auto& c : cases) {
        // The repeated string holds one x per word with a space between, so 999 words give 999
        // matches in a single text node. Setting textContent replaces that node, so the search has
        // to come after it.
        js(window, "document.getElementById('many').textContent = 'x '.repeat(" + std::to_string(c.words) + ")");
        // The explicit search gives its result directly, so the loop need not wait for the
        // debounced search that a page change sets off while the panel is open.
        auto state = js(window, "quabFind.search('x')");
        EXPECT_EQ(state["matchCount"], c.count) << c.words;
        EXPECT_EQ(state["truncated"], c.truncated) << c.words;
        // The plus sign marks a truncated total, so the user sees 1/1000+ and not a count that
        // looks exact.
        EXPECT_EQ(js(window, "counterText()"), c.counter) << c.words;
    }
}

TEST_F(FindPanel, NextAndPreviousWrapAndScrollTheMatchIntoView) {
    // The spacer before c puts it far below the first screen, and the spacer after it leaves
    // enough page to scroll c up to the middle. Without the second one the page would end too soon
    // for c to be centred.
    auto window = open(
        R"(<p id="a">item</p><p id="b">item</p><div style="height:5000px"></div><p id="c">item</p><div style="height:5000px"></div>)");
    js(window, "quabFind.open(); quabFind.search('item')");
    EXPECT_EQ(js(window, "activeText()"), "a:item");
    // The steps build on each other: each starts from the index the one before left. From 0, next
    // gives 1, then 2, then wraps to 0; previous wraps back to 2 and then gives 1.
    struct Step {
        const char* call;
        int index;
        const char* active;
        const char* counter;
    } steps[] = {
        {"next", 1, "b:item", "2/3"},     {"next", 2, "c:item", "3/3"},     {"next", 0, "a:item", "1/3"},
        {"previous", 2, "c:item", "3/3"}, {"previous", 1, "b:item", "2/3"},
    };
    for (const auto& s : steps) {
        auto state = js(window, std::string("quabFind.") + s.call + "()");
        EXPECT_EQ(state["activeIndex"], s.index) << s.call;
        EXPECT_EQ(js(window, "activeText()"), s.active) << s.call;
        EXPECT_EQ(js(window, "counterText()"), s.counter) << s.call;
    }
    // The table ends at index 1, so two steps back go to 0 and then wrap to 2, the match in c.
    js(window, "quabFind.previous(); quabFind.previous()");  // back to the far match
    EXPECT_TRUE(run_until(
        [&] {
            // Polled because the scroll need not be finished when the step returns. The test
            // compares the middle of c with the middle of the viewport and allows 40 pixels; the
            // scrollY condition makes sure the page has really moved past most of the first
            // spacer.
            auto centred = eval(window, R"((() => {
            const box = document.getElementById('c').getBoundingClientRect();
            return window.scrollY > 4000 && Math.abs(box.top + box.height / 2 - innerHeight / 2) < 40;
          })())");
            return centred && *centred == true;
        },
        3s))
        << "the current match is scrolled to the middle";
}

TEST_F(FindPanel, EnterInTheFieldStepsAndEscapeCloses) {
    // alpha occurs three times and beta twice, so the match count alone tells which of the two
    // queries is in effect.
    auto window = open(R"(<p id="a">alpha beta</p><p id="b">alpha beta</p><p id="c">alpha</p>)");
    js(window, "quabFind.open()");
    // Nothing stored yet: Enter searches the typed text at once, then steps on by one.
    // Typing and Enter in one evaluation, so no debounce can fire between them however busy the machine.
    EXPECT_EQ(js(window,
                 "typeInto('alpha'), press(document.querySelector('#quab-find-panel input'), { key: 'Enter' })"),
              true);
    // The search that Enter starts makes match 0 current, and the step of the same key press moves
    // on to 1. An index of 0 here would mean that Enter had searched without stepping.
    EXPECT_EQ(js(window, "quabFind.getState()"), nlohmann::json({{"enabled", true},
                                                                 {"isOpen", true},
                                                                 {"query", "alpha"},
                                                                 {"matchCount", 3},
                                                                 {"activeIndex", 1},
                                                                 {"truncated", false}}));
    // Gives a search still waiting from the typing time to run. If it did, it would start over at
    // the first match and the index would fall from 1 back to 0.
    run_for(250ms);
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 1) << "the typed search does not run again later";

    // Newer text still waiting: Enter steps through the stored query; the new search follows.
    auto stepped = js(window,
                      "(() => { typeInto('beta'); "
                      "const pressed = press(document.querySelector('#quab-find-panel input'), { key: 'Enter' }); "
                      "return { pressed, state: quabFind.getState() }; })()");
    EXPECT_EQ(stepped["pressed"], true);
    auto waiting = stepped["state"];
    // The field already says beta, but the stored query is still alpha, and Enter has moved from
    // its match 1 to match 2. The state is read in the same evaluation as the key press, before a
    // timer can run.
    EXPECT_EQ(waiting["query"], "alpha");
    EXPECT_EQ(waiting["activeIndex"], 2);
    // The checks after this are about the new query, so the test ends here if the debounced search
    // does not arrive.
    ASSERT_TRUE(run_until(
        [&] {
            auto query = eval(window, "quabFind.getState().query");
            return query && *query == "beta";
        },
        2s));
    // A new query starts at its first match and does not carry over the index 2 reached with
    // alpha.
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 0);
    EXPECT_EQ(js(window, "quabFind.getState().matchCount"), 2);

    // Escape closes; the text stays and reopening searches it again at once.
    EXPECT_EQ(js(window, "press(document.querySelector('#quab-find-panel input'), { key: 'Escape' })"), true);
    // Closing drops the matches and their highlights but keeps the query, which is what the next
    // open searches for.
    auto closed = js(window, "quabFind.getState()");
    EXPECT_EQ(closed["isOpen"], false);
    EXPECT_EQ(closed["matchCount"], 0);
    EXPECT_EQ(closed["query"], "beta");
    EXPECT_EQ(js(window, "CSS.highlights.size"), 0);
    EXPECT_EQ(js(window, "quabFind.open().matchCount"), 2);
}

// Shift and Enter first search the typed word, which makes match 0 current, and then step back by
// one, which wraps to index 2, shown as 3/3. The result is the same if the debounced search runs
// before the key press, because that also leaves index 0 to step back from.
TEST_F(FindPanel, ShiftEnterWithNothingStoredGoesToTheLastMatch) {
    auto window = open(R"(<p id="a">word</p><p id="b">word</p><p id="c">word</p>)");
    js(window, "quabFind.open(); typeInto('word')");
    EXPECT_EQ(js(window, "press(document.querySelector('#quab-find-panel input'), { key: 'Enter', shiftKey: true })"),
              true);
    EXPECT_EQ(js(window, "activeText()"), "c:word");
    EXPECT_EQ(js(window, "counterText()"), "3/3");
}

TEST_F(FindPanel, ShortcutsAreTakenFromThePageOrLeftToIt) {
    auto window = open(R"(<p id="a">word</p><p id="b">word</p>)");
    // This listener is on the body in the bubbling phase, so it hears a key only if nothing
    // stopped the event before it got there. That makes seen the list of keys left to the page.
    js(window, "window.seen = []; document.body.addEventListener('keydown', (e) => seen.push(e.key))");
    // Each init is the source of a JavaScript object, spliced into the call below. The action is
    // the name returned for that key, and an empty string leaves the key to the page. A capital F
    // without shift, as caps lock gives it, still opens; with shift held it does not.
    struct Case {
        const char* init;
        const char* action;
    } cases[] = {
        {"{ key: 'f', ctrlKey: true }", "open"},
        {"{ key: 'F', ctrlKey: true }", "open"},
        {"{ key: 'g', ctrlKey: true }", "next"},
        {"{ key: 'G', ctrlKey: true, shiftKey: true }", "previous"},
        {"{ key: 'F', ctrlKey: true, shiftKey: true }", ""},
        {"{ key: 'f', ctrlKey: true, altKey: true }", ""},
        {"{ key: 'g', ctrlKey: true, altKey: true }", ""},
        {"{ key: 'f', metaKey: true }", ""},
        {"{ key: 'f', ctrlKey: true, metaKey: true }", ""},
        {"{ key: 'f' }", ""},
        {"{ key: 'h', ctrlKey: true }", ""},
    };
    for (const auto& c : cases) {
        // This call just classifies an event and carries nothing out: the state is checked after
        // the loop and the panel is still closed.
        EXPECT_EQ(js(window,
                     std::string("quabFind.getFindShortcutAction(new KeyboardEvent('keydown', ") + c.init + "))"),
                  c.action)
            << c.init;
    }
    // With nothing searched and the panel closed, next is still taken from the page and does nothing.
    EXPECT_EQ(js(window, "press(document.body, { key: 'g', ctrlKey: true })"), true);
    EXPECT_EQ(js(window, "quabFind.getState()"), nlohmann::json({{"enabled", true},
                                                                 {"isOpen", false},
                                                                 {"query", ""},
                                                                 {"matchCount", 0},
                                                                 {"activeIndex", -1},
                                                                 {"truncated", false}}));
    // press returns whether the default was cancelled, so false means the key was left to the page
    // and true that the panel took it.
    EXPECT_EQ(js(window, "press(document.body, { key: 'F', ctrlKey: true, shiftKey: true })"), false);
    EXPECT_EQ(js(window, "press(document.body, { key: 'f', ctrlKey: true, altKey: true })"), false);
    EXPECT_EQ(js(window, "quabFind.getState().isOpen"), false);
    EXPECT_EQ(js(window, "press(document.body, { key: 'f', ctrlKey: true })"), true);
    EXPECT_EQ(js(window, "quabFind.getState().isOpen"), true);
    EXPECT_EQ(js(window, "seen"), nlohmann::json({"F", "f"})) << "the page sees only the keys left to it";
    // Two matches, with a current. Going back from index 0 wraps to index 1, the match in b; if
    // the key were not taken, the expression would give false instead of the text.
    js(window, "quabFind.search('word')");
    EXPECT_EQ(js(window, "press(document.body, { key: 'G', ctrlKey: true, shiftKey: true }) && activeText()"),
              "b:word");
}

TEST_F(FindPanel, PageChangesSearchAgainOnlyWhileOpen) {
    auto window = open(R"(<p id="a">term</p><div id="more"></div>)");
    // quabFind.search works with the panel closed too, and it fills the field, which the next open
    // searches again.
    js(window, "quabFind.open(); quabFind.close(); quabFind.search('term')");  // closed: searched, not observed
    js(window, "document.getElementById('more').append('term')");
    run_for(250ms);
    EXPECT_EQ(js(window, "quabFind.getState().matchCount"), 1);

    js(window, "quabFind.open()");
    EXPECT_EQ(js(window, "quabFind.getState().matchCount"), 2) << "opening searches the field's text";
    // Moves off the first match, so that the search set off by the page change can be told by the
    // index going back to 0.
    js(window, "quabFind.next()");
    js(window, "const p = document.createElement('p'); p.textContent = 'term'; document.body.append(p)");
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 1) << "debounced, not at once";
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "quabFind.getState().matchCount");
            return count && *count == 3;
        },
        2s));
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 0);
    // The panel's own counter changes count for nothing.
    js(window, "quabFind.next()");
    // The step rewrites the counter, which is inside the body like any other page content. If that
    // counted as a page change, a new search would follow within this wait and put the index back
    // to 0.
    run_for(250ms);
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 1);
}

TEST_F(FindPanel, MarksStandInWhereTheHighlightApiIsMissing) {
    auto window = open(R"(<p id="a">one two one</p><p id="b"><i>one</i></p>)");
    const char* paragraphs = "document.getElementById('a').outerHTML + document.getElementById('b').outerHTML";
    // Taken before the first search, so it is the markup that closing the panel has to restore.
    auto original = js(window, paragraphs);
    // The constructor is removed before the first search, so the search finds no Highlight to use.
    // CSS.highlights stays in place, and its size of 0 below shows that the registry was left
    // alone.
    js(window, "window.Highlight = undefined; quabFind.open(); quabFind.search('one')");
    auto marks = js(window, R"(Array.from(document.querySelectorAll('mark[data-quab-find]')).map((m) =>
        [m.parentElement.id || m.parentElement.tagName, m.textContent, m.hasAttribute('data-quab-find-active')]))");
    // One row per mark in document order: the id or tag of its parent, its text, and whether it is
    // the current match. The i element has no id, so its tag name appears.
    EXPECT_EQ(marks, nlohmann::json::parse(R"([["a", "one", true], ["a", "one", false], ["I", "one", false]])"));
    EXPECT_EQ(js(window, "CSS.highlights.size"), 0);
    EXPECT_EQ(js(window, "getComputedStyle(document.querySelector('mark[data-quab-find-active]')).backgroundColor"),
              "rgba(255, 149, 0, 0.9)");

    // Stepping moves the active mark, and the observer does not undo it.
    js(window, "quabFind.next(); quabFind.next()");
    // Setting and moving marks changes the page's own DOM. If the observer took that for a page
    // change, a new search would follow in this wait and the index would return from 2 to 0.
    run_for(300ms);
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 2);
    EXPECT_EQ(js(window, "document.querySelectorAll('mark[data-quab-find-active]').length"), 1);
    EXPECT_EQ(js(window, "document.querySelector('mark[data-quab-find-active]').parentElement.tagName"), "I");

    // A change of the page itself searches again.
    js(window, "document.getElementById('b').append(' one')");
    // Two matches in a, one in the i element and the appended one make 4. The count is reached
    // only if the existing marks do not hide their text from the new search.
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "quabFind.getState().matchCount");
            return count && *count == 4;
        },
        2s));
    EXPECT_EQ(js(window, "quabFind.getState().activeIndex"), 0);
    EXPECT_EQ(js(window, "document.querySelectorAll('mark[data-quab-find]').length"), 4);

    // Closing takes the marks out and joins the text again.
    js(window, "quabFind.close(); document.getElementById('b').lastChild.remove()");
    EXPECT_EQ(js(window, "document.querySelectorAll('mark').length"), 0);
    EXPECT_EQ(js(window, paragraphs), original);
    // outerHTML looks the same whether a text is one node or several in a row, so the number of
    // child nodes is checked as well. Pieces left unjoined would hide matches that run across
    // them.
    EXPECT_EQ(js(window, "document.getElementById('a').childNodes.length"), 1);
}

TEST_F(FindPanel, ScriptIsLeftOutOrInertWithoutTheSetting) {
    auto window = open("<p>word</p>", false);
    EXPECT_EQ(js(window, "typeof window.quabFind"), "undefined") << "not installed when enable_find is off";
    // The script itself asks for enable_find exactly true.
    auto source = nlohmann::json(std::string(quab::embedded::src_page_find_js())).dump();
    // The string 'true' is truthy but not the boolean true, so a loose test of the setting would
    // switch the panel on here.
    js(window, "quabConfig.enable_find = 'true'; (0, eval)(" + source + "); true");
    auto inert = nlohmann::json({{"enabled", false},
                                 {"isOpen", false},
                                 {"query", ""},
                                 {"matchCount", 0},
                                 {"activeIndex", -1},
                                 {"truncated", false}});
    // Without the setting the methods still exist and return a state, so a caller need not check
    // for them first, but none of them changes anything.
    EXPECT_EQ(js(window, "[quabFind.open(), quabFind.search('word'), quabFind.next(), quabFind.close()]"),
              nlohmann::json::array({inert, inert, inert, inert}));
    EXPECT_EQ(js(window, "quabFind.getState().enabled"), false);
    EXPECT_EQ(js(window, "quabFind.getFindShortcutAction(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }))"),
              "");
    // The key handler agrees with the classification above: the shortcut stays with the page, and
    // neither the panel nor its style is built.
    EXPECT_EQ(js(window, "press(document.body, { key: 'f', ctrlKey: true })"), false);
    EXPECT_EQ(js(window, "document.querySelectorAll('#quab-find-panel, #quab-find-style').length"), 0);
}

TEST_F(FindPanel, ScriptRunsOncePerDocument) {
    auto window = open("<p>word</p>");
    // The object is kept and the panel opened before the second run, so both a replaced quabFind
    // and a reset state would show.
    js(window, "window.first = quabFind; quabFind.open()");
    auto source = nlohmann::json(std::string(quab::embedded::src_page_find_js())).dump();
    js(window, "(0, eval)(" + source + "); true");
    EXPECT_EQ(js(window, "window.first === quabFind && quabFind.getState().isOpen"), true);
    // The shortcut still works after the second run, and using it does not bring up a second
    // panel.
    EXPECT_EQ(js(window, "press(document.body, { key: 'f', ctrlKey: true })"), true);
    EXPECT_EQ(js(window, "document.querySelectorAll('#quab-find-panel').length"), 1);
}

}  // namespace
}  // namespace quab_test
