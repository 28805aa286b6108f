// A dropdown's option lines from any bytes: the count, every label and the
// labels cut to small buffers must agree with the text, and opening the list
// makes one row per option, each labelled with its line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/log/log.h"
#include "ui/dropdown/dropdown.h"
#include "ui/input/ui_text_entry_hooks.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/world.h"

// A log handler that drops every message, so runs do not flood stderr.
static int Quiet(void*, int, const char*) { return 0; }

struct Scene {
    App app{};
    Entity dropdown = 0, label = 0;
};

// The scene is built once per process: canvas, dropdown, an inactive list template, content, a row
// with a toggle and a label with text, the template and label being handed to the dropdown
// component.
static Scene* Make() {
    static Scene* scene = [] {
        KST_SetLogHandler(Quiet, nullptr);
        Scene* s = new Scene;
        App* app = &s->app;
        if (!World_Init(app) || !UI_Init(app)) std::abort();
        Entity canvas = Entity_Create(app);
        Component_Add(app, canvas, KST_TYPE_CANVAS);
        s->dropdown = Entity_Create(app);
        Transform_SetParent(app, s->dropdown, canvas);
        Component_Add(app, s->dropdown, KST_TYPE_RECT_TRANSFORM);
        Entity list_template = Entity_Create(app), content = Entity_Create(app), row = Entity_Create(app);
        s->label = Entity_Create(app);
        Transform_SetParent(app, list_template, s->dropdown);
        Transform_SetParent(app, content, list_template);
        Transform_SetParent(app, row, content);
        Transform_SetParent(app, s->label, row);
        for (Entity e : {list_template, content, row, s->label}) Component_Add(app, e, KST_TYPE_RECT_TRANSFORM);
        Component_Add(app, row, KST_TYPE_TOGGLE);
        Component_Add(app, s->label, KST_TYPE_UI_TEXT);
        Entity_SetActive(app, list_template, 0);
        Dropdown* d = static_cast<Dropdown*>(Component_Add(app, s->dropdown, KST_TYPE_DROPDOWN));
        d->template_rect = list_template;
        d->item_text = s->label;
        return s;
    }();
    return scene;
}

static void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "dropdown options: %s\n", what);
        std::abort();
    }
}

// The text of line i of `options` (up to NUL), its start and its end.
static const char* LineStart(const char* options, int32_t i) {
    const char* p = options;
    // Callers pass only i below the option count, so each search finds a line feed and never
    // returns null.
    for (int32_t k = 0; k < i; k++) p = std::strchr(p, '\n') + 1;
    return p;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene* s = Make();
    App* app = &s->app;
    static char options[UI_TEXT_BYTES];
    // The text is clipped one byte short of the buffer so the NUL fits, and the same length plus
    // one bytes are later copied into the component.
    size_t length = size < sizeof options - 1 ? size : sizeof options - 1;
    std::memcpy(options, data, length);
    options[length] = 0;

    int32_t n = Dropdown_OptionCount(options);
    int32_t feeds = 0;
    for (const char* p = options; *p; p++) feeds += *p == '\n';
    // Empty text has no options, otherwise there is one more option than line feeds; "a\nb\n"
    // gives 3, the last one empty.
    Check(n == (options[0] ? feeds + 1 : 0), "count");
    static char label[UI_TEXT_BYTES];
    for (int32_t i = 0; i < n; i++) {
        Check(Dropdown_OptionLabel(options, i, label, sizeof label) == 1, "label exists");
        const char* line = LineStart(options, i);
        size_t label_length = std::strlen(label);
        Check(std::strncmp(line, label, label_length) == 0, "label is the line's start");
        char after = line[label_length];
        // A label ends at the end of its line or at a carriage return.
        Check(after == 0 || after == '\n' || after == '\r', "label ends at the line's end");
        char small[5];
        // cut cycles 0 to 5 and never exceeds the 5-byte buffer; with cut 3 and label "abcd" the
        // result is "ab", length min(4, 2).
        size_t cut = size_t(i % 6);
        std::memset(small, 'x', sizeof small);
        Dropdown_OptionLabel(options, i, small, cut);
        if (cut > 0) {
            Check(std::strlen(small) == (label_length < cut - 1 ? label_length : cut - 1), "cut length");
            Check(std::strncmp(small, label, std::strlen(small)) == 0, "cut text");
        } else {
            // The buffer was filled with 'x', so any write at size 0 would show.
            Check(small[0] == 'x', "nothing written for size 0");
        }
    }
    // Asking for index n must fail and leave an empty label.
    Check(Dropdown_OptionLabel(options, n, label, sizeof label) == 0 && label[0] == 0, "past the last option");

    // The same text in a dropdown: the count, its clamped value and its list.
    std::memcpy(static_cast<Dropdown*>(Component_Get(app, s->dropdown, KST_TYPE_DROPDOWN))->options, options,
                length + 1);
    Check(UI_DropdownOptionCount(app, s->dropdown) == n, "component count");
    // The first byte minus 64 requests values from -64 to 191, so negative values and values past
    // the last option are tried and must be clamped.
    int32_t wanted = size > 0 ? int32_t(data[0]) - 64 : 0;
    UI_SetDropdownValue(app, s->dropdown, wanted);
    int32_t value = UI_DropdownValue(app, s->dropdown);
    Check(n == 0 ? value == 0 : value >= 0 && value < n, "value within the options");
    ShowDropdown(app, app->ui, s->dropdown);
    UIState* ui = app->ui;
    Check(ui->dropdown_open == s->dropdown && ui->dropdown_row_count == n, "one row per option");
    for (int32_t i = 0; i < n; i++) {
        // Each row's first child carries the text, as the template row does.
        Entity row_label = Transform_FirstChild(app, ui->dropdown_rows[i]);
        const UIText* t = static_cast<const UIText*>(Component_Get(app, row_label, KST_TYPE_UI_TEXT));
        Dropdown_OptionLabel(options, i, label, sizeof label);
        Check(t && std::strcmp(t->text, label) == 0, "row label");
    }
    // value is already known to lie in [0, n), so indexing the rows is in range.
    if (n > 0) Check(ui->selected == ui->dropdown_rows[value], "the value's row is selected");
    CloseDropdown(app, ui);
    // Closing must clear both the open dropdown and its list.
    Check(ui->dropdown_open == 0 && ui->dropdown_list == 0, "closed");
    return 0;
}
