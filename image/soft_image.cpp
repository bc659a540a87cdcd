// The soft-image table (g_SoftImage) and the public forwarders of the decoded-image services.
// Called by the library end (Api_TerminateSoftImage) and the movie decoder (frame images).
#include "image/soft_image.h"

#include "base/log.h"
#include "base/memory.h"

SoftImageState g_SoftImage = {};

HandleValue AddSoftImage() {
    SoftImageState& s = g_SoftImage;
    // The count check guarantees that a free slot exists for the search below.
    if (s.Count >= kSoftImageMax) FatalErrorExit("ソフトイメージの数が許容量を越えました終了します");
    int slot = s.HighWater;
    // While HighWater is below the limit, the next slot is taken at the top; once it reaches 8192,
    // the first empty slot from 0 is used.
    if (slot >= kSoftImageMax) {
        slot = 0;
        while (slot < kSoftImageMax && s.Records[slot]) ++slot;
    }
    SoftImage* record = static_cast<SoftImage*>(LibraryCalloc(sizeof(SoftImage)));
    if (record == nullptr) FatalErrorExit("メモリの確保に失敗しました");
    // The check value goes into the handle, so a handle to a freed slot that has been reused no
    // longer matches and ReleaseSoftImage refuses it.
    record->Check = s.CheckCounter;
    s.CheckCounter = NextHandleCheck(s.CheckCounter);
    s.Records[slot] = record;
    s.Count += 1;
    if (slot == s.HighWater) s.HighWater += 1;
    return MakeHandle(HANDLE_KIND_SOFTIMAGE, slot, record->Check);
}

int ReleaseSoftImage(HandleValue handle) {
    SoftImageState& s = g_SoftImage;
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_SOFTIMAGE, kSoftImageMax);
    // Refuses a handle of the wrong kind or slot, an empty slot, or a stale check value.
    if (slot < 0 || s.Records[slot] == nullptr || s.Records[slot]->Check != HandleCheck(handle)) return -1;
    SoftImage* record = s.Records[slot];
    DisposeGraphImage(&record->Image);
    s.Count -= 1;
    s.Records[slot] = nullptr;
    // Freeing the top slot lowers HighWater past the empty slots below it: with slots 0 and 3 used
    // and HighWater 4, freeing 3 leaves HighWater 1.
    if (slot == s.HighWater - 1) {
        int high = slot;
        while (high > 0 && s.Records[high - 1] == nullptr) --high;
        s.HighWater = high;
    }
    TrackedFree(record);
    return 0;
}

int DeleteAllSoftImages() {
    for (int i = 0; i < g_SoftImage.HighWater && i < kSoftImageMax; ++i) {
        SoftImage* record = g_SoftImage.Records[i];
        // The handle is rebuilt from the stored check, so it passes the check in ReleaseSoftImage.
        if (record) ReleaseSoftImage(MakeHandle(HANDLE_KIND_SOFTIMAGE, i, record->Check));
    }
    return 0;
}

int TerminateSoftImage() { return DeleteAllSoftImages(); }

int Api_TerminateSoftImage() { return TerminateSoftImage(); }
int Api_CreateGraphImageXRGB32(int width, int height, GraphImage* image) {
    return CreateGraphImageXRGB32(width, height, image);
}
int Api_DisposeGraphImage(GraphImage* image) { return DisposeGraphImage(image); }
