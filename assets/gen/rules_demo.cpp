// The rules explanation's game, planned page by page. The colour of every ball is fixed by the seed
// and the number of balls dropped before it, so the player steers only where and when each ball
// goes: for most pages it searches the few drops that bring the page's rule about in time, and for
// the full field it stacks the coming colours on the two arms so that no three of a colour meet.
// No state of its own. Called by make_demos through PlayRulesDemoGame.
#include "rules_demo.h"

#include <memory>

#include "demo_player.h"

namespace {

// The overlay asks for page p at frame kPageRequests[p - 1]; the page's text comes up black 64
// frames later and is fully bright 64 frames after that, until the next request.
constexpr int kPageRequests[] = {240, 720, 1380, 2340, 3780, 5460, 6360, 6840};
constexpr int kFadeFrames = 64;
constexpr int PageAppears(int page) { return kPageRequests[page - 1] + kFadeFrames; }
constexpr int PageShownFrom(int page) { return kPageRequests[page - 1] + 2 * kFadeFrames; }
constexpr int PageShownTo(int page) { return kPageRequests[page]; }

constexpr int kRulesDemoFrames = 7199;  // the explanation stops one frame short of a game
constexpr int kMinDropGap = 20;         // frames between two planned drops, so each can be followed
constexpr int kMaxNodes = 20000;        // decisions one page's search may try
constexpr int kColourMax = 2;           // the engine's colours are 0 to 2

// One page's stretch of the game: drops in [FirstDrop, LastDrop), each only once no ball moves;
// every event of Wanted happens inside [WantedFrom, WantedTo) and at no other frame; no event of
// Forbidden happens; by End the field has settled with at most EndBalls balls.
struct PagePlan {
    int FirstDrop, LastDrop;
    int MinDrops, MaxDrops;
    int MaxBalls;  // no drop onto a field holding this many
    uint32_t Wanted;
    int WantedFrom, WantedTo;
    uint32_t Forbidden;
    int End;
    int EndBalls;
};

// A group lives 150 frames from its match (120 blinking, 30 exploding): a page's rule is made to
// happen early enough for its balls to be gone before the page fades.
constexpr int kGroupFrames = 150;

constexpr PagePlan kDropsPage = {
    PageShownFrom(1) + 12, PageShownTo(1) - 40, 4, 4, 4,
    EventDropLeft | EventDropRight, PageShownFrom(1), PageShownTo(1),
    EventMatch | EventFieldFull, PageAppears(2), 4};
constexpr PagePlan kMatchPage = {
    PageAppears(2) + 6, PageShownTo(2) - kGroupFrames - 50, 1, 6, 9,
    EventMatch, PageShownFrom(2), PageShownTo(2) - kGroupFrames,
    EventSimultaneous | EventChainStep | EventBonus | EventFieldFull, PageAppears(3), 6};
constexpr PagePlan kSimultaneousPage = {
    PageAppears(3) + 6, PageShownTo(3) - kGroupFrames - 40, 1, 7, 12,
    EventSimultaneous, PageShownFrom(3), PageShownTo(3) - kGroupFrames,
    EventChainStep | EventBonus | EventFieldFull, PageAppears(4), 8};
// Few balls are left for the bonus page, whose match must take in every ball on the field.
constexpr PagePlan kChainPage = {
    PageAppears(4) + 6, PageShownTo(4) - kGroupFrames - 80, 1, 8, 12,
    EventChainStep, PageShownFrom(4), PageShownTo(4) - kGroupFrames,
    EventBonus | EventFieldFull, PageAppears(5), 3};
// Every ball blinks after the bonus, so the field is empty for the full-field page. The drops wait
// a little, for the page to be read first.
constexpr PagePlan kBonusPage = {
    PageShownFrom(5) + 120, PageShownTo(5) - 300, 1, 8, 10,
    EventBonusInChain, PageShownFrom(5), PageShownTo(5) - kGroupFrames,
    EventFieldFull, PageAppears(6), 0};
// The last page: a few quiet drops.
constexpr PagePlan kLastPage = {
    PageShownFrom(7) + 12, PageShownTo(7) - 60, 3, 3, 3,
    0, 0, 0,
    EventMatch | EventFieldFull, kRulesDemoFrames, 3};

struct PlanProgress {
    uint32_t Met;  // wanted events so far
    int Drops;
    int LastDrop;  // frame of the last drop
};

// One frame of a plan; false when it broke the plan.
bool PlanFrame(const PagePlan& p, PlanProgress* at, int left, int right) {
    const int frame = g_PlayState.FrameIndex;
    if (frame >= p.End) return false;
    const uint32_t events = PlayDemoFrame(left, right);
    if (events & p.Forbidden) return false;
    const uint32_t wanted = events & p.Wanted;
    if (wanted != 0 && (frame < p.WantedFrom || frame >= p.WantedTo)) return false;
    at->Met |= wanted;
    return true;
}

// Plays on without drops up to the next frame at which a drop may be decided.
bool PlayToDecision(const PagePlan& p, PlanProgress* at) {
    for (;;) {
        const int frame = g_PlayState.FrameIndex;
        if (frame >= p.LastDrop) return false;
        if (frame >= p.FirstDrop && frame - at->LastDrop >= kMinDropGap && !AnyCellIn(Moving, Moving)) return true;
        if (!PlanFrame(p, at, 0, 0)) return false;
    }
}

// Plays on without drops to the plan's end; whether the plan was met.
bool FinishPlan(const PagePlan& p, PlanProgress at) {
    while (g_PlayState.FrameIndex < p.End) {
        if (!PlanFrame(p, &at, 0, 0)) return false;
    }
    return at.Met == p.Wanted && !IsFieldBusy() && BallCount() <= p.EndBalls;
}

// Depth first over the choices at each decision: drop left, drop right, or let the field settle.
// true with the engine at the plan's end; false with the engine as it was.
bool SearchPlan(const PagePlan& p, PlanProgress at, int* nodes) {
    if (++*nodes > kMaxNodes) return false;
    const auto start = std::make_unique<EngineSnapshot>();
    SaveEngine(start.get());
    if (at.Met == p.Wanted && at.Drops >= p.MinDrops) {
        if (FinishPlan(p, at)) return true;
        RestoreEngine(*start);
    }
    if (at.Drops >= p.MaxDrops || !PlayToDecision(p, &at)) {
        RestoreEngine(*start);
        return false;
    }
    const auto decision = std::make_unique<EngineSnapshot>();
    SaveEngine(decision.get());
    for (int choice = 0; choice < 3; ++choice) {
        PlanProgress next = at;
        bool alive;
        if (choice < kArmCount) {
            alive = g_RingField.CellState[choice][kTopRow] == Empty && BallCount() < p.MaxBalls;
            if (alive) {
                next.LastDrop = g_PlayState.FrameIndex;
                ++next.Drops;
                alive = PlanFrame(p, &next, choice == 0, choice == 1);
            }
        } else {
            alive = IsFieldBusy() != 0;
            while (alive && IsFieldBusy()) alive = PlanFrame(p, &next, 0, 0);
        }
        if (alive && SearchPlan(p, next, nodes)) return true;
        RestoreEngine(*decision);
    }
    RestoreEngine(*start);
    return false;
}

bool PlayPage(const PagePlan& p) {
    int nodes = 0;
    return SearchPlan(p, PlanProgress{0, 0, -kMinDropGap}, &nodes);
}

// The full field. The ring's 23 cells as one line: arm 0's rows 2 to 13 are cells 0 to 11 (11 is
// the bottom cell), arm 1's rows 12 to 2 are cells 12 to 22. On an empty field the first ball takes
// the bottom cell and every later one lands next to the outermost ball of its arm, so each ball
// adds a cell at one end of the line; three of a colour side by side would match.
constexpr int kRingCells = 23;
constexpr int kBottomCell = 11;
constexpr int kFillStart = PageAppears(6) + 6;
// Frames between two drops: the field fills within a few seconds, and breaks while the page is
// up rather than the moment it comes up.
constexpr int kFillPace = 10;

// The colours of the next drops: the queue, then the draw that each drop makes.
void ComingColours(int* colours, int count) {
    const auto saved = std::make_unique<EngineSnapshot>();
    SaveEngine(saved.get());
    for (int k = 0; k < count; ++k) colours[k] = k < kQueueLength ? g_RingField.BallQueue[k] : GetRandomRange(kColourMax);
    RestoreEngine(*saved);
}

// Chooses the arm of balls k and on: the arms take turns where they can, so both fill at once.
bool PlanFill(const int* colours, int k, int* line, int first, int last, int* arms) {
    if (k == kRingCells) return true;
    for (int turn = 0; turn < kArmCount; ++turn) {
        const int arm = (k + turn) % kArmCount;
        const int cell = arm == 0 ? first - 1 : last + 1;
        const int inward = arm == 0 ? 1 : -1;
        if (cell < 0 || cell >= kRingCells) continue;
        if (line[cell + inward] == colours[k] && line[cell + 2 * inward] == colours[k]) continue;
        line[cell] = colours[k];
        arms[k] = arm;
        if (PlanFill(colours, k + 1, line, arm == 0 ? cell : first, arm == 1 ? cell : last, arms)) return true;
        line[cell] = -1;
    }
    return false;
}

// Drops the planned balls in order, each kFillPace frames after the one before or as soon as its
// arm's top cell is free, until the full field breaks while its page is shown; no ball may match
// on the way.
bool PlayFullField() {
    if (BallCount() != 0) return false;
    int colours[kRingCells], arms[kRingCells], line[kRingCells];
    ComingColours(colours, kRingCells);
    for (int& cell : line) cell = -1;
    line[kBottomCell] = colours[0];
    arms[0] = 0;
    if (!PlanFill(colours, 1, line, kBottomCell, kBottomCell, arms)) return false;
    while (g_PlayState.FrameIndex < kFillStart) {
        if (PlayDemoFrame(0, 0) != 0) return false;
    }
    int next = 0;
    int lastDrop = -kFillPace;
    while (g_PlayState.FrameIndex < PageShownTo(6)) {
        const int frame = g_PlayState.FrameIndex;
        int press[kArmCount] = {0, 0};
        if (next < kRingCells && frame - lastDrop >= kFillPace && g_RingField.CellState[arms[next]][kTopRow] == Empty) {
            press[arms[next++]] = 1;
            lastDrop = frame;
        }
        const uint32_t events = PlayDemoFrame(press[0], press[1]);
        if (events & EventMatch) return false;
        if (events & EventFieldFull) return frame >= PageShownFrom(6);
    }
    return false;
}

}  // namespace

int PlayRulesDemoGame() {
    // Nothing happens until the first page is up: PlanFrame plays the frames before it.
    for (const PagePlan* page : {&kDropsPage, &kMatchPage, &kSimultaneousPage, &kChainPage, &kBonusPage}) {
        if (!PlayPage(*page)) return -1;
    }
    if (!PlayFullField() || !PlayPage(kLastPage)) return -1;
    return 0;
}
