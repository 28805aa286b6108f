// Reading, writing and normalizing "KST_TIMELINE 1" text.
#include <cmath>

#include "timeline_fixture.h"

class TimelineText : public TimelineTest {};

TEST_F(TimelineText, FirstLineAndNumbers) {
    // Each case gives the parser's expected answer and the track count left behind. Every case,
    // accepted or not, must keep the default frame rate of 60.
    struct Case {
        const char* what;
        const char* text;
        int accepted;
        int tracks;
    } cases[] = {
        {"another version", "KST_TIMELINE 7\ntrack \"A\" audio 0 0\nend_track\n", 1, 1},
        {"a quoted magic", "\"KST_TIMELINE\" 1\n", 1, 0},
        {"a leading empty line", "\nKST_TIMELINE 1\ntrack \"A\" audio 0 0\n", 0, 0},
        {"another magic", "KST_TIMELINES 1\n", 0, 0},
        {"nothing", "", 0, 0},
        {"frame rate not a number", "KST_TIMELINE 1\nframe_rate fast\n", 0, 0},
        {"frame rate with trailing characters", "KST_TIMELINE 1\nframe_rate 30fps\n", 0, 0},
        {"an infinite frame rate", "KST_TIMELINE 1\nframe_rate inf\n", 0, 0},
        {"fixed without a number", "KST_TIMELINE 1\nduration fixed\n", 0, 0},
        {"an unterminated quote", "KST_TIMELINE 1\ntrack \"A audio 0 0\n", 0, 0},
        {"a short clip line", "KST_TIMELINE 1\ntrack \"A\" audio 0 0\nclip \"c\" none 1 2\n", 0, 0},
        {"control on an audio track", "KST_TIMELINE 1\ntrack \"A\" audio 0 0\nclip \"c\" none 0 1 0 1 0 0 0 0 0 1 0\ncontrol x\n", 1, 1},
        {"a volume past the float range", "KST_TIMELINE 1\ntrack \"A\" audio 0 0\nvolume 1e39\n", 0, 0},
        {"unknown keywords", "KST_TIMELINE 1\nsomething else\ntrack \"A\" audio 0 0\nwhatever 1\n", 1, 1},
    };
    // A version other than 1 and a quoted header word are accepted, and so are unknown keywords
    // and a control line on an audio track, which are skipped. Anything before the header, another
    // magic word, a frame rate that is not a plain finite number, a bare "fixed" or a value past
    // the float range rejects the whole text, and no tracks are kept.
    for (const Case& c : cases) {
        int32_t h = FromText(c.text, c.accepted);
        EXPECT_EQ(Get(h)->track_count, c.tracks) << c.what;
        EXPECT_FLOAT_EQ(Get(h)->frame_rate, 60) << c.what;
    }
    // A frame rate of 0 is accepted but leaves 60 in place. CRLF line ends parse like LF, and
    // "duration fixed 12.5" sets mode 1 and a duration of 12.5.
    int32_t zero = FromText("KST_TIMELINE 1\nframe_rate 0\n");
    EXPECT_FLOAT_EQ(Get(zero)->frame_rate, 60);
    int32_t thirty = FromText("KST_TIMELINE 1\r\nframe_rate 30\r\nduration fixed 12.5\r\n");
    EXPECT_FLOAT_EQ(Get(thirty)->frame_rate, 30);
    EXPECT_EQ(Get(thirty)->duration_mode, 1);
    EXPECT_DOUBLE_EQ(TimelineAsset_Duration(&app, thirty), 12.5);
}

TEST_F(TimelineText, TrackKindsAndLinesOutsideTracks) {
    // Lines before the first track: the clip is not added to any track, and the markers go to the
    // timeline. The unknown kind word, the first track number giving muted, and the marker's last
    // number giving emit_once are checked below.
    int32_t h = FromText(
        "KST_TIMELINE 1\n"
        "clip \"early\" none 0 1 0 1 0 0 0 0 0 1 0\n"
        "marker 3 none 1 0\n"
        "id 4\n"
        "track \"Odd\" sparkle 1 0\n"
        "  marker 1.5 none 0 1\n"
        "end_track\n"
        "marker 2 none 0 0\n");
    const TimelineAsset* a = Get(h);
    ASSERT_EQ(a->track_count, 1);
    EXPECT_EQ(a->tracks[0].kind, TRACK_SIGNAL) << "an unknown kind keyword makes a signal track";
    EXPECT_EQ(a->tracks[0].muted, 1);
    EXPECT_EQ(a->tracks[0].clip_count, 0);
    ASSERT_EQ(a->tracks[0].marker_count, 1);
    EXPECT_EQ(a->tracks[0].markers[0].emit_once, 1);
    ASSERT_EQ(a->marker_count, 2) << "markers outside a track belong to the timeline";
    // Timeline markers are kept sorted by time: 3 is read first and 2 last, but they are stored as
    // 2 then 3.
    EXPECT_DOUBLE_EQ(a->markers[0].time, 2);
    EXPECT_DOUBLE_EQ(a->markers[1].time, 3);
}

TEST_F(TimelineText, EverythingWrittenReadsBackEqual) {
    // Assets with paths, so their references can be written.
    int32_t anim = AnimationClip_Create(&app);
    int32_t curve = AnimationClip_AddCurve(&app, anim, "", "Transform", "position", 0, 0);
    AnimationClip_SetKey(&app, anim, curve, 0, 1);
    AnimationClip_SetKey(&app, anim, curve, 2, 3);
    asset_test::MakeDirs(project.Full("Assets/Clips"));
    ASSERT_EQ(AnimationClip_SaveAs(&app, anim, "Assets/Clips/walk.kstanim"), 1);
    asset_test::MakeDirs(project.Full("Assets/Signals"));
    ASSERT_EQ(SignalAsset_WriteFile(&app, "Assets/Signals/Go.signal"), 1);
    int32_t signal = SignalAsset_Load(&app, "Assets/Signals/Go.signal");
    EXPECT_STREQ(SignalAsset_Name(&app, signal), "Go");

    int32_t h = TimelineAsset_Create(&app);
    // The name holds quotes and a backslash, which the writer must escape as \" and \\, as checked
    // against the text below.
    ASSERT_EQ(TimelineAsset_AddTrack(&app, h, TRACK_GROUP, "Grup \"A\" \\ yol"), 0);
    ASSERT_EQ(TimelineAsset_AddTrackIn(&app, h, TRACK_ANIMATION, nullptr, 0, nullptr), 1);
    // One track of each kind from TRACK_ACTIVATION up. Together with the group and its animation
    // child this makes 8 tracks.
    for (int kind = TRACK_ACTIVATION; kind < TRACK_KIND_COUNT; kind++)
        ASSERT_GE(TimelineAsset_AddTrack(&app, h, kind, nullptr), 0) << kind;
    TimelineAsset* a = Get(h);
    ASSERT_EQ(a->track_count, 8);
    ASSERT_GE(TimelineAsset_AddClip(&app, h, 1, anim, 1.25), 0);
    // a is fetched again after AddClip, and again after the next clips, so no pointer from before
    // those edits is used.
    a = Get(h);
    a->tracks[1].offsets = 1;
    a->tracks[1].position_offset[2] = -0.5f;
    a->tracks[1].locked = 1;
    a->tracks[2].post_playback = 1;
    ASSERT_GE(TimelineAsset_AddClip(&app, h, 2, 0, 0.5), 0);
    ASSERT_GE(TimelineAsset_AddClip(&app, h, 5, 0, 2), 0);  // control
    ASSERT_GE(TimelineAsset_AddClip(&app, h, 7, 0, 3), 0);  // camera shot
    a = Get(h);
    a->tracks[5].clips[0].source_id = 3;
    a->tracks[7].clips[0].source_id = 2;
    a->tracks[3].volume = 0.25f;
    a->tracks[0].collapsed = 1;
    ASSERT_GE(TimelineAsset_AddMarker(&app, h, 4, 1.0 / 3, signal), 0);
    ASSERT_GE(TimelineAsset_AddMarker(&app, h, -1, 7, 0), 0);
    TimelineAsset_Changed(&app, h);

    // Round trip: the written text reads back into a timeline whose own text is identical.
    // References resolve by path to the same animation and signal handles, and the control clip
    // keeps its seed.
    const std::string text = Text(h);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("track \"Grup \\\"A\\\" \\\\ yol\" group"), std::string::npos) << text;
    EXPECT_NE(text.find("camerashot"), std::string::npos) << text;
    // The default duration mode is written as "duration content".
    EXPECT_NE(text.find("duration content\n"), std::string::npos) << text;
    int32_t copy = FromText(text);
    EXPECT_EQ(Text(copy), text);
    const TimelineAsset* b = Get(copy);
    a = Get(h);
    ASSERT_EQ(b->track_count, a->track_count);
    for (int t = 0; t < a->track_count; t++) {
        EXPECT_STREQ(b->tracks[t].name, a->tracks[t].name);
        EXPECT_EQ(b->tracks[t].id, a->tracks[t].id);
        EXPECT_EQ(b->tracks[t].kind, a->tracks[t].kind);
        EXPECT_EQ(b->tracks[t].parent, a->tracks[t].parent);
        EXPECT_EQ(b->tracks[t].clip_count, a->tracks[t].clip_count);
        EXPECT_EQ(b->tracks[t].marker_count, a->tracks[t].marker_count);
    }
    EXPECT_EQ(b->tracks[1].clips[0].asset, anim);
    EXPECT_EQ(b->tracks[4].markers[0].signal, signal);
    EXPECT_EQ(b->tracks[5].clips[0].random_seed, a->tracks[5].clips[0].random_seed);
}

TEST_F(TimelineText, Normalization) {
    int32_t ids = FromText(
        "KST_TIMELINE 1\n"
        "track \"a\" audio 0 0\nid 0\nend_track\n"
        "track \"b\" audio 0 0\nid 5\nend_track\n"
        "track \"c\" audio 0 0\nid 5\nend_track\n");
    // An id of 0 and a repeated 5 are replaced by fresh ids above the largest seen. Track a gets
    // 6, the first 5 is kept, and the second 5 becomes 7.
    EXPECT_EQ(Get(ids)->tracks[0].id, 6u);
    EXPECT_EQ(Get(ids)->tracks[1].id, 5u);
    EXPECT_EQ(Get(ids)->tracks[2].id, 7u);

    int32_t parents = FromText(
        "KST_TIMELINE 1\n"
        "track \"g\" group 0 0\nend_track\n"
        "track \"x\" audio 0 0\nparent 0\nend_track\n"
        "track \"h\" group 0 0\nparent 0\nend_track\n"
        "track \"y\" audio 0 0\nparent 2\nend_track\n"
        "track \"z\" audio 0 0\nparent 0\nend_track\n"  // group 0 is an ancestor of the track above
        "track \"later\" audio 0 0\nparent 6\nend_track\n"
        "track \"q\" audio 0 0\nparent 1\nend_track\n");  // a parent that is no group
    // A parent must be an earlier group that encloses the track above: z may rejoin g, but a
    // forward reference (6) and a track that is no group (x) both become top level (-1).
    const int32_t expected[] = {-1, 0, 0, 2, 0, -1, -1};
    for (int i = 0; i < 7; i++) EXPECT_EQ(Get(parents)->tracks[i].parent, expected[i]) << i;

    int32_t walk = AnimationClip_Create(&app);
    ASSERT_EQ(AnimationClip_SaveAs(&app, walk, "Assets/w.kstanim"), 1);
    int32_t both = FromText(
        "KST_TIMELINE 1\ntrack \"a\" animation 0 0\ninfinite \"Assets/w.kstanim\"\n"
        "clip \"c\" none 2 3 0 1 9 9 7 1 5 -1 0\nend_track\n"
        "track \"b\" animation 0 0\ninfinite \"Assets/w.kstanim\"\nend_track\nmarker 7 none 0 0\n");
    const TimelineAsset* a = Get(both);
    EXPECT_EQ(a->tracks[0].infinite, 0) << "clips win over the infinite clip";
    EXPECT_NE(a->tracks[1].infinite, 0);
    // The clip line's numbers come back normalized rather than as written; the results are the
    // values checked below.
    const TimelineClip& c = a->tracks[0].clips[0];
    EXPECT_DOUBLE_EQ(c.ease_in, 3);
    EXPECT_DOUBLE_EQ(c.ease_out, 0);
    EXPECT_EQ(c.pre_extrapolation, 0);
    EXPECT_EQ(c.post_extrapolation, 1);
    EXPECT_EQ(c.loop_mode, 0);
    EXPECT_FLOAT_EQ(c.clip_volume, 1);
    // This timeline's content duration is 7. An empty timeline and handle 0 both give 0.
    EXPECT_DOUBLE_EQ(TimelineAsset_Duration(&app, both), 7);
    EXPECT_DOUBLE_EQ(TimelineAsset_Duration(&app, FromText("KST_TIMELINE 1\n")), 0);
    EXPECT_DOUBLE_EQ(TimelineAsset_Duration(&app, 0), 0);
}
