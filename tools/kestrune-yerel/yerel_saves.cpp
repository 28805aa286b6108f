// Cloud saves: ten slots per player and game, Base64 on the wire, a revision
// per save, and a short history of replaced and deleted saves to restore,
// all within a quota per player and game.

#include <cstdlib>

#include "online/online_internal.h"
#include "tools/kestrune-yerel/yerel.h"

// Keeps SAVE_SLOTS cloud save slots per player, each with a current save and a history of the
// saves it replaced or lost to deletion, and serves them through the route table at the end. Write
// and Restore take the same steps in order: they check the slot, test the current saves against
// the quota and the server's store room, move the old save into history and install the new one.
// TrimHistory then drops the oldest history entries across all slots until everything fits, and
// Account refreshes the player's and the server's byte counts. History ids come from one
// server-wide counter, so they rise in the order entries were kept. Revisions in a slot only rise.
enum {
    HISTORY_ENTRIES = 10,
    MAX_LABEL_BYTES = 128,
    MAX_DEVICE_BYTES = 64,
    // Everything one player keeps for one game: current saves and history.
    SAVE_QUOTA_BYTES = 8 * 1024 * 1024,
};

// A save counts against the quota by its data, label and device text; revision and time add
// nothing.
static size_t SaveBytes(const YerelSave& save) { return save.bytes.size() + save.label.size() + save.device.size(); }

// The bytes of the player's current saves with `slot` holding `replacement`.
static size_t CurrentBytes(const YerelPlayer& player, int64_t slot, const YerelSave& replacement) {
    // Starts from the replacement, and the loop skips the slot's old save. History is left out
    // because TrimHistory makes room for it afterwards. E.g. slots 0 and 2 hold 3 MB each and slot
    // 2 is rewritten with 6 MB: the total is 6 + 3 = 9 MB, over the 8 MB quota.
    size_t total = SaveBytes(replacement);
    for (int i = 0; i < SAVE_SLOTS; i++)
        if (i != slot && player.slots[i].used) total += SaveBytes(player.slots[i].current);
    return total;
}

// The history is kept as room allows: its oldest entries, over all slots,
// go until the player's saves fit the quota again.
static void TrimHistory(YerelPlayer& player) {
    size_t total = 0;
    for (const YerelSlot& slot : player.slots) {
        if (slot.used) total += SaveBytes(slot.current);
        for (const auto& entry : slot.history) total += SaveBytes(entry.second);
    }
    // Each pass picks the slot whose front history entry has the smallest id; entries are appended
    // with rising ids, so each front is that slot's oldest. Current saves are never removed here,
    // and with no history left the loop stops even while still over quota.
    while (total > SAVE_QUOTA_BYTES) {
        YerelSlot* oldest = nullptr;
        for (YerelSlot& slot : player.slots)
            if (!slot.history.empty() && (!oldest || slot.history.front().first < oldest->history.front().first))
                oldest = &slot;
        if (!oldest) return;
        total -= SaveBytes(oldest->history.front().second);
        oldest->history.erase(oldest->history.begin());
    }
}

// The player's bytes are counted again after a change, and the server's store with them.
static void Account(Yerel* server, YerelPlayer& player) {
    size_t total = 0;
    for (const YerelSlot& slot : player.slots) {
        if (slot.used) total += SaveBytes(slot.current);
        for (const auto& entry : slot.history) total += SaveBytes(entry.second);
    }
    // Swaps the player's old share of the server total for the new one, which relies on
    // stored_bytes already including player.save_bytes.
    server->stored_bytes = server->stored_bytes - player.save_bytes + total;
    player.save_bytes = total;
}

static void FailQuota(YerelReply* reply) {
    Yerel_Fail(reply, 403, "Kayıt kotası doldu: bir oyuncunun kayıtları en çok 8 MB tutar; önce bir yuvayı silin");
}

// Reads the slot from the JSON body when the request has one, else from the query. Returns 1 only
// for a slot in 0..SAVE_SLOTS-1; a negative result from the reader returns 0 without adding
// another error.
static int Slot(YerelRequest* request, YerelReply* reply, int64_t* slot) {
    int found = request->body ? Yerel_BodyInt(request, reply, "slot", slot) : Yerel_QueryInt(request, reply, "slot", slot);
    if (found < 0) return 0;
    if (found == 0 || *slot < 0 || *slot >= SAVE_SLOTS) {
        Yerel_Fail(reply, 400, "Yuva 0-9 olmalı");
        return 0;
    }
    return 1;
}

static void WriteInfo(JsonWriter* out, const YerelSave& save) {
    JsonWriter_KeyInt(out, "rev", save.revision);
    JsonWriter_KeyInt(out, "size", (int64_t)save.bytes.size());
    JsonWriter_KeyString(out, "label", save.label.c_str());
    JsonWriter_KeyString(out, "device", save.device.c_str());
    JsonWriter_KeyString(out, "time", Yerel_Iso(save.time).c_str());
}

// The current save goes to the history, which keeps its newest entries.
static void KeepInHistory(Yerel* server, YerelSlot& slot) {
    if (!slot.used) return;
    // The id is drawn from the server-wide counter. An entry past HISTORY_ENTRIES pushes out the
    // slot's oldest, and an unused slot adds nothing.
    slot.history.push_back({++server->last_history_id, slot.current});
    if (slot.history.size() > HISTORY_ENTRIES) slot.history.erase(slot.history.begin());
}

static void List(YerelRequest* request, YerelReply* reply) {
    YerelPlayer& player = Yerel_Player(request);
    JsonWriter* out = &reply->json;
    JsonWriter_Key(out, "saves");
    JsonWriter_BeginArray(out);
    for (int i = 0; i < SAVE_SLOTS; i++) {
        if (!player.slots[i].used) continue;
        JsonWriter_BeginObject(out);
        JsonWriter_KeyInt(out, "slot", i);
        WriteInfo(out, player.slots[i].current);
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
}

static void Load(YerelRequest* request, YerelReply* reply) {
    int64_t slot;
    if (!Slot(request, reply, &slot)) return;
    YerelSlot& stored = Yerel_Player(request).slots[slot];
    if (!stored.used) return Yerel_Fail(reply, 404, "Yuva boş");
    char* data = Online_Base64Encode((const uint8_t*)stored.current.bytes.data(), stored.current.bytes.size());
    if (!data) return Yerel_Fail(reply, 500, "Bellek yok");
    JsonWriter* out = &reply->json;
    JsonWriter_KeyInt(out, "slot", slot);
    WriteInfo(out, stored.current);
    JsonWriter_KeyString(out, "data", data);
    free(data);
}

static void Write(YerelRequest* request, YerelReply* reply) {
    int64_t slot, base = 0;
    std::string text, label, device;
    bool force = false;
    if (!Slot(request, reply, &slot)) return;
    // The cap is the Base64 length of MAX_SAVE_BYTES: 4 characters per 3 bytes, plus 8 for
    // rounding and padding. The decoded size is still checked after decoding.
    if (Yerel_BodyText(request, reply, "data", &text, (uint64_t)MAX_SAVE_BYTES / 3 * 4 + 8) != 1)
        return Yerel_Fail(reply, 400, "\"data\" en çok 1 MB'lık Base64 bir metin olmalı");
    // The optional fields are read without checking their results, and base starts at 0; any
    // reader error is caught by the reply->error check.
    Yerel_BodyInt(request, reply, "baseRev", &base);
    Yerel_BodyText(request, reply, "label", &label, MAX_LABEL_BYTES);
    Yerel_BodyText(request, reply, "device", &device, MAX_DEVICE_BYTES);
    Yerel_BodyBool(request, reply, "force", &force);
    if (!reply->error.empty()) return;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!Online_Base64Decode(text.data(), text.size(), &bytes, &size)) return Yerel_Fail(reply, 400, "\"data\" Base64 değil");
    std::string decoded((const char*)bytes, size);
    free(bytes);
    if (size > MAX_SAVE_BYTES) return Yerel_Fail(reply, 400, "Kayıt en çok 1 MB olabilir");
    YerelPlayer& player = Yerel_Player(request);
    YerelSlot& stored = player.slots[slot];
    int64_t current = stored.used ? stored.current.revision : 0;
    // The client names the revision it last read. E.g. with current revision 5, baseRev 4 fails
    // with 409 unless force is set, while baseRev 5 or higher is accepted.
    if (base < current && !force) {
        Yerel_Fail(reply, 409, "Sitedeki kayıt daha yeni (sürüm " + std::to_string(current) + "): yeniden okuyun");
        return;
    }
    // After a delete the slot is unused, so the count would restart at 1, but the history loop
    // lifts it past every kept revision. E.g. if history holds revisions 3 and 4 of a deleted
    // slot, the revision becomes 5.
    int64_t revision = stored.used ? stored.current.revision + 1 : (int64_t)1;
    for (auto& [id, old] : stored.history)
        if (old.revision >= revision) revision = old.revision + 1;
    YerelSave save{revision, decoded, label, device, request->now};
    // Only live saves can refuse a write; history is trimmed to fit after the change.
    if (CurrentBytes(player, slot, save) > SAVE_QUOTA_BYTES) return FailQuota(reply);
    if (!Yerel_StoreRoom(request, reply, SaveBytes(save))) return;
    // The old save enters history before it is replaced, and TrimHistory may then remove that same
    // entry if it is the oldest and room is still needed.
    KeepInHistory(request->server, stored);
    stored.used = true;
    stored.current = save;
    TrimHistory(player);
    Account(request->server, player);
    JsonWriter_KeyInt(&reply->json, "slot", slot);
    JsonWriter_KeyInt(&reply->json, "rev", revision);
}

static void Delete(YerelRequest* request, YerelReply* reply) {
    int64_t slot;
    if (!Slot(request, reply, &slot)) return;
    YerelPlayer& player = Yerel_Player(request);
    YerelSlot& stored = player.slots[slot];
    // Deleting an unused slot still succeeds, with deleted false. The slot's history stays, so
    // Restore can bring a deleted save back.
    bool had = stored.used;
    KeepInHistory(request->server, stored);
    stored.used = false;
    Account(request->server, player);
    JsonWriter_KeyInt(&reply->json, "slot", slot);
    JsonWriter_KeyBool(&reply->json, "deleted", had);
}

static void History(YerelRequest* request, YerelReply* reply) {
    int64_t slot;
    if (!Slot(request, reply, &slot)) return;
    YerelSlot& stored = Yerel_Player(request).slots[slot];
    JsonWriter* out = &reply->json;
    JsonWriter_KeyInt(out, "slot", slot);
    JsonWriter_Key(out, "history");
    JsonWriter_BeginArray(out);
    // Walking the history backwards lists it newest first.
    for (auto entry = stored.history.rbegin(); entry != stored.history.rend(); ++entry) {
        JsonWriter_BeginObject(out);
        JsonWriter_KeyInt(out, "id", entry->first);
        WriteInfo(out, entry->second);
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
}

static void Restore(YerelRequest* request, YerelReply* reply) {
    int64_t slot, id;
    if (!Slot(request, reply, &slot)) return;
    if (Yerel_BodyInt(request, reply, "id", &id) != 1) return Yerel_Fail(reply, 400, "\"id\" gerekir");
    YerelPlayer& player = Yerel_Player(request);
    YerelSlot& stored = player.slots[slot];
    // Only the requested slot's history is searched, so an id from another slot gives 404.
    for (auto& [entry_id, save] : stored.history) {
        if (entry_id != id) continue;
        YerelSave restored = save;
        if (CurrentBytes(player, slot, restored) > SAVE_QUOTA_BYTES) return FailQuota(reply);
        if (!Yerel_StoreRoom(request, reply, SaveBytes(restored))) return;
        // For an unused slot the count starts one past the restored save's own revision, and the
        // loop below lifts it past every revision in history. E.g. restoring revision 4 over
        // current revision 7 yields revision 8 holding revision 4's data.
        int64_t revision = stored.used ? stored.current.revision + 1 : save.revision + 1;
        for (auto& [other, old] : stored.history)
            if (old.revision >= revision) revision = old.revision + 1;
        // restored is a copy taken before KeepInHistory changes the history being walked, and the
        // loop returns right after the change.
        KeepInHistory(request->server, stored);
        restored.revision = revision;
        restored.time = request->now;
        stored.used = true;
        stored.current = restored;
        TrimHistory(player);
        Account(request->server, player);
        JsonWriter_KeyInt(&reply->json, "slot", slot);
        WriteInfo(&reply->json, stored.current);
        return;
    }
    Yerel_Fail(reply, 404, "Geçmişte böyle bir kayıt yok");
}

// Pairs each method and path with its handler; a null entry ends the table.
const YerelRouteEntry kSaveRoutes[] = {
    {"GET", "oyun/kayitlar", 1, List},
    {"GET", "oyun/kayit", 1, Load},
    {"POST", "oyun/kayit", 1, Write},
    {"POST", "oyun/kayit/sil", 1, Delete},
    {"GET", "oyun/kayit/gecmis", 1, History},
    {"POST", "oyun/kayit/geri", 1, Restore},
    {nullptr, nullptr, 0, nullptr},
};
