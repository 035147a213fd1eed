// The character, gadget and item views. The character view keeps its visible data, builds its
// composite, animates from movement and state, answers the filter, ring, label and ray tests
// and follows the focus, and plays what the character does and what happens to it in order:
// actions wait for their impact or end-of-strike trigger and the effects they cause wait for
// them. Attacks, skills and emotes time their sequences to the impact; damage flashes, shows
// its number and makes the struck character react; linked models and ghosts hang on the
// character. Gadgets animate, launch projectiles and drop items; items lie with their ground
// markers, fall from gadgets and characters, show whom they are reserved for and are picked up.
#pragma once

#include <cstdint>

#include <vector>

#include "engine/sound/sndapi.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avchardata.h"
#include "hv/agentview/avforward.h"
#include "hv/agentview/avshadow.h"
#include "hv/agentview/avtrigger.h"
#include "hv/agentview/avview.h"

struct CharCliAppearance;

// Character flags (CCharView::m_stateFlags).
constexpr uint32_t CHAR_FLAG_COMBAT_STANCE = 0x1;
constexpr uint32_t CHAR_FLAG_OWN = 0x4;
constexpr uint32_t CHAR_FLAG_DEAD = 0x8;
constexpr uint32_t CHAR_FLAG_MARKER = 0x2;            // the marker is shown
constexpr uint32_t CHAR_FLAG_ALLY = 0x20000;          // the kept data outlive the view
constexpr uint32_t CHAR_FLAG_STANCE = 0x40000;        // the stance sequence plays
constexpr uint32_t CHAR_FLAG_FOCUS = 0x400000;        // the view the camera follows
constexpr uint32_t CHAR_FLAG_DEATH_PENDING = 0x10000; // the next update plays the death

// The character record's flags (word 4 of its block).
constexpr uint32_t CHAR_RECORD_WORD_FLAGS = 4;
constexpr uint32_t CHAR_RECORD_TARGETABLE_DEAD = 0x8;
constexpr uint32_t CHAR_RECORD_HENCHMAN = 0x10;
constexpr uint32_t CHAR_RECORD_HERO = 0x20;
constexpr uint32_t CHAR_RECORD_BASE_FLAG = CHAR_RECORD_HENCHMAN; // bit 4, the class's base flag
constexpr uint32_t CHAR_RECORD_BYTE5_WORD = 1; // the windows' record byte: byte 5, in word 1
constexpr uint32_t CHAR_RECORD_NEVER_MATCHED = 0x10000;
constexpr uint32_t CHAR_MISSION_TEAM_COLORS = 0x40000; // the mission row's flag
constexpr uint32_t CHAR_TEXT_DEAD_NAME = 2027;         // "{name}" of a dead character
constexpr uint32_t CHAR_TEXT_GUILD_NAME = 2067;        // {name, guild tag}
constexpr uint32_t CHAR_TEXT_OWN_GUILD_NAME = 2068;    // the same in an outpost, own guild

// Trigger kinds of the character view.
constexpr uint32_t CHAR_TRIGGER_LEAVE_STANCE = 1;
constexpr uint32_t CHAR_TRIGGER_END = 3; // value: the animation that was current
constexpr uint32_t CHAR_TRIGGER_IDLE = 9;
constexpr float CHAR_STANCE_SECONDS = 4.0f;
constexpr uint32_t CHAR_TRIGGER_IMPACT = 6;        // waiting actions play their effects
constexpr uint32_t CHAR_TRIGGER_STRIKE_END = 7;    // value: the struck agent, 0 none
constexpr uint32_t CHAR_TRIGGER_ATTACK_IMPACT = 8; // the struck agent reacts, then impact
constexpr uint32_t CHAR_TRIGGER_WEAPON_EFFECT = 2; // attaches the weapon effect
constexpr uint32_t CHAR_TRIGGER_STRIKE_START = 4;  // a: sequence id, b: packed play
constexpr uint32_t CHAR_TRIGGER_CAST_RELEASE = 5;  // a: sequence id, b: packed play
constexpr uint32_t CHAR_TRIGGER_HIT_FLASH = 13;
constexpr uint32_t CHAR_TRIGGER_SWING = 18;
constexpr uint32_t CHAR_TRIGGER_KNOCK_BACK = 19; // a: the length of 58
constexpr uint32_t CHAR_TRIGGER_LINK_FADED = 21; // a: link kind, b: key
constexpr uint32_t CHAR_TRIGGER_FOOTSTEP = 10;   // a: 0 left, 1 right
constexpr uint32_t CHAR_FLAG_UNDER_WATER = 0x4000;
constexpr uint32_t CHAR_FLAG_DEEP_WATER = 0x8000;
constexpr uint32_t CHAR_WATER_SEQ_WALK = 0x58EF8DB8; // the water ring's sequences
constexpr uint32_t CHAR_WATER_SEQ_REST = 0xC45A93E0;
constexpr uint32_t CHAR_BUSY_STRIKE_DELAYED = 0x100;
constexpr uint32_t CHAR_BUSY_CAST_DELAYED = 0x200;
constexpr uint32_t CHAR_FLAG_GLOW = 0xC00;
constexpr uint32_t CHAR_FLAG_TEAM_GLOW = 0x400;    // model effect 10 is on
constexpr uint32_t CHAR_FLAG_GLOW_KEPT = 0x800;    // a glow colour holds it
constexpr uint32_t CHAR_FLAG_TEAM_HIDDEN = 0x1000; // team and cape colours hidden
constexpr uint32_t CHAR_FLAG_HIT_FLASH = 0x2000;
constexpr uint32_t CHAR_FLAG_POSE = 0x40;  // a profession weapon pose is linked
constexpr uint32_t CHAR_FLAG_BODY = 0x200; // body variant 1
constexpr uint32_t CHAR_MODEL_EFFECT_FLASH = 8;
constexpr uint32_t CHAR_MODEL_EFFECT_GLOW = 10;
constexpr uint32_t MODEL_FILE_NO_SHADOW = 0x20;
constexpr uint32_t CHAR_STATUS_NO_SHADOW = 0x1000;
constexpr float CHAR_SHADOW_DEATH_FADE = 5.0f;

// Gadget and item views: their view flags, sequences, attach keys and files.
constexpr uint32_t GADGET_FLAG_ACTIVE = 0x8000;
constexpr uint32_t GADGET_FLAG_DISABLED = 0x20000;
constexpr uint32_t ITEM_FLAG_SHOWN = 0x8000;
constexpr uint32_t ITEM_FLAG_PICKING = 0x10000; // waits for the picker's moment
constexpr uint32_t GADGET_SEQ_IDLE = 0x36F05E31;
constexpr uint32_t GADGET_SEQ_ACTIVATE = 0x35E6AE29; // also the activation trigger's value
constexpr uint32_t GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t GADGET_KEY_LAUNCH = 34894;
constexpr uint32_t GADGET_TRIGGER_ACTIVATED = 0;
constexpr uint32_t GADGET_TRIGGER_ARRIVED = 14;
constexpr uint32_t GADGET_TRIGGER_LAUNCH = 15;
constexpr uint32_t GADGET_TARGETABLE = 0x6; // gadget table flags
constexpr uint32_t ITEM_SEQ_GROUND = 0x303E5306;
constexpr uint32_t ITEM_KEY_DROP = 36543;
constexpr uint32_t ITEM_TRIGGER_FALLEN = 20;
constexpr uint32_t CHAR_TRIGGER_PICKUP = 16;

constexpr uint32_t CHAR_TRIGGER_PROJECTILE_ARRIVED = 14; // a: the key of the hit it runs
constexpr uint32_t PROJECTILE_HAND_KEY = 0x5F19EA9B;     // where a character's shot leaves
constexpr float PROJECTILE_QUERY_RADIUS = 5.0f;

constexpr uint32_t ITEM_FILE_MARKER = 23098;
constexpr uint32_t ITEM_FILE_DROP_EFFECT = 84584;
constexpr uint32_t ITEM_FILE_DROP_SOUND = 91607;
constexpr uint32_t ITEM_FILE_PICKUP_SOUND = 91614;
constexpr uint32_t ITEM_DATA_NO_MARKER = 0x2000;
constexpr uint32_t ITEM_DATA_NO_LABEL = 0x8; // the near label stays suppressed
constexpr uint32_t ITEM_DATA_COMPOSITE = 0x4;
constexpr uint32_t ITEM_TEXT_RESERVED = 2502; // "{name}" the item is reserved for
constexpr uint32_t ITEM_TEXT_NEW_LINE = 2;

// Link kinds and the placement flags of ghost requests.
constexpr uint32_t LINK_WEAPON_EFFECT = 0;
constexpr uint32_t LINK_AURA = 1;
constexpr uint32_t LINK_MAP = 2; // the model players wear on maps of two mission types
constexpr uint32_t LINK_FILE_MAP = 14930;
constexpr uint32_t CHAR_MISSION_TYPE_LINKED_A = 3;
constexpr uint32_t CHAR_MISSION_TYPE_LINKED_B = 19;
constexpr uint32_t LINK_MARKER = 3;
constexpr uint32_t LINK_POSE = 5;
constexpr uint32_t LINK_KEEP = 11;        // survives a rebuilt model
constexpr uint32_t LINK_WEAPON_FIRST = 7; // 7-10: weapons replaced or stowed
constexpr uint32_t LINK_WEAPON_LAST = 10;
constexpr uint32_t CHAR_STATUS_STOWED = 0x8000;
constexpr uint32_t CHAR_STATUS_TRANSFORMED = 0x7FFF0000; // bits 16-30
constexpr uint32_t LINK_NO_DUPLICATES = 0x1;
constexpr uint32_t LINK_EVEN_ABSENT = 0x2;
constexpr uint32_t LINK_DEFAULT_KEY = 0x8EBF;
constexpr uint32_t LINK_FILE_WEAPON_EFFECT = 8502;
constexpr uint32_t GHOST_PLACE_LINK = 0x1;
constexpr uint32_t GHOST_PLACE_SCALE = 0x2;
constexpr uint32_t GHOST_PLACE_FOLLOW = 0x4;
constexpr uint32_t GHOST_PLACE_FIXED = 0x8;
constexpr uint32_t GHOST_FILE_STOP = 22223;
constexpr uint32_t GHOST_FILE_STAT_GAIN = 9185;
constexpr uint32_t GHOST_FILE_STAT_LOSS = 9182;
constexpr uint32_t GHOST_FILE_LEVEL_UP = 9190;
constexpr uint32_t GHOST_FILE_SPARK[3] = {9172, 284021, 80843}; // hit, failed, dual hit

// Action codes (ActionChar::code) and effect kinds (EffectChar::code) the queue tells apart.
constexpr uint32_t CHAR_ACTION_IMPACT = 0;
constexpr uint32_t CHAR_ACTION_STRIKE_END = 1;
constexpr uint32_t CHAR_ACTION_ATTACK = 3;
constexpr uint32_t CHAR_ACTION_PROJECTILE = 11;
constexpr uint32_t CHAR_ACTION_PROJECTILE_IMPACT = 12;
constexpr uint32_t CHAR_ACTION_DEFERRED = 16;
constexpr uint32_t CHAR_ACTION_SKILL_HIT = 17;
constexpr uint32_t CHAR_ACTION_SKILL_STRIKE_END = 18;
constexpr uint32_t CHAR_ACTION_SKILL_USE = 21;
constexpr uint32_t CHAR_ACTION_SKILL_IMPACT = 22;
constexpr uint32_t CHAR_ACTION_CAST_TIME = 24;
constexpr uint32_t CHAR_ACTION_CODES = 28;
constexpr uint32_t CHAR_EFFECT_DAMAGE = 2;
constexpr uint32_t CHAR_EFFECT_COMBO = 3;
constexpr uint32_t CHAR_EFFECT_STATUS_B = 18;
constexpr uint32_t CHAR_EFFECT_KNOCK_BACK = 19;
constexpr uint32_t CHAR_EFFECT_KILLING = 0x10000;    // damage flags (q4): a death follows
constexpr uint32_t CHAR_EFFECT_REACTED = 0x20000;    // the struck agent reacted already
constexpr uint32_t CHAR_EFFECT_NO_SOUND = 0x40000;   // a skill impact: no hit sound
constexpr uint32_t CHAR_EFFECT_ITEM_SOUND = 0x80000; // the sound class of an item type
constexpr uint32_t CHAR_EFFECT_NO_NUMBER = 0x2;      // damage: a heal shown elsewhere
constexpr uint32_t CHAR_ACTION_STOP = 2;
constexpr uint32_t CHAR_ACTION_PICKUP = 13;
constexpr uint32_t CHAR_ACTION_EMOTE = 5;
constexpr uint32_t CHAR_ACTION_SKILL_STOP = 19;
constexpr uint32_t CHAR_ACTION_CAST_STOP = 23;
constexpr uint32_t CHAR_ACTION_CAST = 25;
constexpr uint32_t CHAR_ACTION_UNEQUIP = 27;
constexpr uint32_t CHAR_ACTION_EQUIP = 9;
constexpr uint32_t CHAR_ACTION_COMPOSITE_UPDATE = 15;
constexpr double CHAR_QUEUE_CONGESTION_SECONDS = 6.0;
constexpr double CHAR_QUEUE_CATCH_UP_SECONDS = 2.0;
constexpr double CHAR_QUEUE_CATCH_UP_STEP = 0.05;
constexpr unsigned CHAR_QUEUE_ROUNDS = 500; // per processing call
constexpr unsigned CHAR_FLUSH_ROUNDS = 100;
constexpr uint32_t CHAR_RECORD_RESTLESS = 0x200; // long idle timer, random idles
constexpr float CHAR_MIN_SCALE = 0.05f;
constexpr float CHAR_MAX_SCALE = 20.0f;
constexpr float CHAR_STEP_LIMIT = 10000.0f; // seconds of model time one draw may advance
constexpr uint32_t CHAR_EQUIPMENT_SLOTS = 9;

// The health bar's vertex (format 0x301: position and two texture-coordinate pairs).
struct HealthBarVertex {
    float position[3];
    float uv0[2];
    float uv1[2];
};
constexpr uint32_t HEALTH_BAR_VERTICES = 16;
constexpr uint32_t HEALTH_BAR_INDICES = 24;

namespace IAgentView {

// A model linked to the character's model; the second model only for kinds 4, 5 and 7.
struct LinkObject {
    uint32_t kind;
    uint32_t key;
    bool detaching;
    HModel models[2];
};

// What a strike's scheduling reports: the impact moment and the duration played.
struct StrikeTiming {
    float impact;
    float played;
};

// What the three placeholder views share: the model drawn while visible, the last forward.
class CPlaceholderView : public CAgentView {
public:
    CPlaceholderView(uint32_t agent, uint32_t kind) : CAgentView(agent, kind) {}
    bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    AvForwardCall m_lastCall;
};

class CCharView : public CPlaceholderView {
public:
    // Starts from the agent's kept data.
    CCharView(uint32_t agent, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    ~CCharView() override; // a non-ally's kept data are forgotten with it
    void Update(float dt) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count); // data first, then kept
    void SetDead(bool dead);                                     // character flag 0x8 and the pose
    void SetAttackTiming(uint32_t interval, uint32_t modifier);  // 0 keeps the value (logged)
    void GetSelectArt(bool selected, AvSelectArt* art) override; // the name colour
    void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) override; // the display name
    bool RayTest(const float origin[3], const float direction[3], float* distance) override;
    bool Draw(bool culled, float dt, TArray<HandleRec*>* drawList) override;
    uint32_t MatchesFilter(uint32_t mask, float* weight) override;
    uint32_t MatchesFilters(const AvFilterSet& set) override; // one record read
    void OnTrigger(CTrigger* trigger) override;
    uint32_t NameColor(bool light);               // ARGB
    const char16_t* DisplayName();                // coded
    const CharCliAppearance* ClassRecord() const; // the class's character record; null: none
    uint32_t RecordFlags() const;                 // the character record's flags word
    uint32_t MatchesWithRecord(uint32_t mask, uint32_t record, float* weight) const;

    // The model and its animation (avchar.cpp).
    void BuildComposite();                           // none when the class has no look
    void RebuildAppearance();                        // a new composite keeps the slot items
    void SetModelScale(float scale);                 // outside (0.05, 20) keeps the scale (logged)
    void RefreshCompositeColors();                   // cape, emblem or team glow; not before a draw
    void SetEquipment(uint32_t slot, uint32_t item); // 0 empties; hands set the weapon class
    void ApplyPendingComposite();                    // the client's part changes shown
    void PlayAnimation(uint32_t animation);          // resolved, played without end
    void Play(uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex, float duration);
    void StartSequence(uint32_t sequenceId, int32_t sequenceIndex, float duration);
    void ApplySequenceChange(); // at the next draw
    uint32_t ChooseIdleAnimation();
    uint32_t ChooseMoveOrIdle();
    void EndOfAnimation(uint32_t animation);
    void CancelTriggers(uint32_t kind);
    void RefreshTriggerBits();          // busy bits 0x40 and 0x80 follow the waiting triggers
    void ChangeStatus(uint32_t status); // the view's side of a status change
    void Resurrect();                   // the status lost the dead bit
    void AttachMapLink();               // players on maps of mission types 3 and 19
    void EnterCombatStance();           // leaves by itself after 4 seconds
    void LeaveCombatStance(bool fromTrigger);
    void SetAlly(bool ally);  // moves the alert count while in stance
    bool IsPartyAlly() const; // by the map kind, the record and the own party
    void StartIdleTimer();    // a fidget when it fires
    void PlayStance();        // the stance sequence of the data's stance, else 16
    void IdleTimerFired();
    bool IsOwnCharacter() const;

    // The action and effect queues (avcharqueue.cpp).
    ActionChar* QueueAction(uint32_t code, const uint32_t* params, unsigned count);
    EffectChar* QueueEffect(uint32_t kind, const uint32_t* params, unsigned count);
    void ActionStep();       // the frame's step: a pending death, congestion, catch-up
    void PlayDeath();        // the pending death: the queue flushed, then 62
    void ProcessQueue();     // plays the queue until an action waits (at most 500 rounds)
    void PlayReadyEffects(); // from the front, up to the first effect waiting for an action
    void SetComboState(uint32_t state); // 0 at once, else played; drops one still waiting
    void PlayEffect(EffectChar* effect);
    void OnRemove() override; // plays every effect, then fires or cancels every trigger
    void Flush();
    bool OnQueueTrigger(CTrigger* trigger); // impact, end of strike, attack impact
    CTrigger* ScheduleTrigger(float delay, uint32_t kind, uintptr_t value);
    void CancelOneTrigger(uint32_t kind); // the first unfired one without waiting actions
    CTrigger* FindTrigger(uint32_t kind); // the first unfired one

    // Linked models, ghosts, sparks, markers and streaks (avcharlink.cpp).
    void AttachLink(uint32_t kind, uint32_t key, uint32_t file, float scale, uint32_t flags);
    void DetachLink(uint32_t kind, uint32_t key);           // fading where the models fade
    void DetachAllLinks(bool immediate, uint32_t keepKind); // every kind but keepKind
    void RemoveFadedLinks(uint32_t kind, uint32_t key);     // their fade has ended
    uint32_t LinkAttachKey(uint32_t kind, HModel linked) const;
    void GhostOnSelf(uint32_t file, uint32_t target, uint32_t ghostFlags = 0); // placement 0x1
    void GhostOfEffect(uint32_t effect, uint32_t target); // the effect table's file
    void HitSpark(uint32_t kind, uint32_t source);        // kind 0 hit, 1 failed, 2 dual
    void SetMarker(uint32_t id);
    void ClearMarker();
    HModel WeaponModel(); // the main hand's model, else the character's
    void Streak(uint32_t streakClass, float duration);
    void SetGlowColour(uint32_t index);
    bool OnLinkTrigger(CTrigger* trigger); // kinds 2, 14 and 21
    bool BarShown();                       // the draw step's conditions
    void UpdateBarFill();                  // rebuilt on a change of 0.005, or reaching 0
    void DrawBar(TArray<HandleRec*>* drawList);
    void ReleaseBar();
    // Sequences of scripted scenes: -1 when the model lacks it, the current priority when that
    // is above 768 (nothing played), else the priority the sequence plays at.
    int32_t PlaySequenceById(uint32_t id, uint32_t variant, bool loop);
    void EndSequenceById();
    void PlayChannel(uint32_t id, bool once);
    void StopChannel(uint32_t id);
    void SetChannelWeight(uint32_t id, float weight);
    bool PlaceShadow(float dt); // true: the shadow's pass advanced the model
    void DropShadow();

    // Attacks, skills, emotes (avcharattack.cpp) and damage (avchardamage.cpp).
    void PlayAction(ActionChar* action); // the codes played at once
    void Attack(ActionChar* action);
    StrikeTiming ScheduleStrike(uint32_t animation, uint32_t sequenceId, int32_t sequenceIndex,
                                bool dual, float duration, uint32_t s1, uint32_t s2,
                                ActionChar* action);
    void SkillUse(ActionChar* action);
    void Cast(ActionChar* action);
    void Stop(uint32_t code);
    void StopCast();
    void Emote(ActionChar* action);
    void ProfessionEmote(ActionChar* action);
    void SequenceWithGhost(ActionChar* action);
    void Unequip(uint32_t slot);
    bool OnStrikeTrigger(CTrigger* trigger); // kinds 4, 5, 13, 18 and 19
    bool QueueDamage(uint32_t* q);           // applies it to the kept health; false: refused
    void Damage(EffectChar* effect);
    void ShowDamage(uint32_t source, float amount, float applied, uint32_t kind, bool heal);
    void StatChange(EffectChar* effect);
    void StrikeReaction(uint32_t struck, uint32_t flags, uint32_t soundValue);
    void AttackFailed(EffectChar* effect);
    void KnockBack(float seconds);
    void PickUp(); // plays 33; its mark is the moment the items it picks up go
    void GroundEffect(EffectChar* effect); // at a point, on the dummy view
    void HitFlash();
    void PainVoice(float amount);
    uint32_t MaterialClassOfRandomSlot();
    uint32_t MaterialClassOfSlot(uint32_t slot);       // the sounds' classes of its material flags
    void ScheduleFootsteps(int32_t index, float rate); // at the sequence's marks 2 and 6
    void Footstep(uint32_t foot);                      // 0 left, 1 right: sound, print, mark
    void ApplyStowedWeapon(); // the main hand's model on the back while stowed

    // Shots, transformations, the hands' weapons and the doll (avcharlink.cpp).
    void LaunchProjectile(const ActionChar* action); // code 11 at its impact moment
    void ApplyTransformationEquipment();             // the transformation's weapons in the hands
    void DetachWeaponLinks();                        // kinds 7-10, fading
    void SetHandSlot(uint32_t slot, uint32_t item);
    void Transform(uint32_t fileId); // the file's model shown instead of the composite
    void EndTransformation();
    void DropTransformation();
    void MakeDoll(HModel* outModel, HandleRec** outComposite); // both the caller's to close

    // The voice and the mouth that follows it (avcharvoice.cpp).
    void PlaySound(uint32_t file, uint32_t flags); // nothing while the last voice plays
    void StartLipSync(HSound sound);               // the view keeps a handle of its own
    void StopLipSync();
    void UpdateVoice(); // the frame's step: the voice follows, the mouth opens by its level
    void ReleaseVoice();
    bool IsFocus() const { return m_stateFlags & CHAR_FLAG_FOCUS; }

    // The water (avcharwater.cpp).
    void UpdateWater();                        // the frame's step: flags, splash and water ring
    void EndWaterGhost();                      // at once
    void PlayWaterSequence(uint32_t sequence); // the ring walks or rests with the character

    uint32_t m_classId;
    uint32_t m_allegiance;
    uint32_t m_playerId;
    uint32_t m_stateFlags = 0; // CHAR_FLAG_*
    CCharData m_dataVisible;
    uint32_t m_attackInterval = 0;          // seconds, f32 bits
    uint32_t m_attackModifier = 0x3F800000; // 1.0
    bool m_loggedTiming = false;            // a zero timing was reported for this agent
    HandleRec* m_composite = nullptr;
    CCharAnim* m_anim = nullptr;
    uint32_t m_animation = CHAR_ANIMATION_NONE;
    uint32_t m_busy = 0; // CHAR_BUSY_*
    uint32_t m_sequenceId = CHAR_ANIM_NO_ID;
    int32_t m_sequenceIndex = -1;
    float m_rate = 1.0f;
    float m_length = 1.0f;
    double m_sequenceClock = 0; // the trigger clock when the sequence started
    double m_strikeClock = 0;   // the trigger clock when the last strike was scheduled
    bool m_sequenceChanged = false;
    bool m_sequenceRestart = false;
    bool m_loggedRate = false; // a draw step out of range was reported for this view
    uint8_t m_weaponClass = 0;
    std::vector<CTrigger*> m_triggerList;
    std::vector<ActionChar*> m_actionQueue;
    std::vector<ActionChar*> m_actionSidelineQueue; // waiting on a trigger
    std::vector<EffectChar*> m_effectQueue;
    uint32_t m_comboState = 0;
    uint32_t m_castSkill = 0;
    uint32_t m_streakClass = 0;
    std::vector<LinkObject> m_links;
    uint32_t m_mainHandType = AV_ITEM_TYPE_NONE; // equipment sets these
    uint32_t m_offHandType = AV_ITEM_TYPE_NONE;
    uint8_t m_soundClass = 0;
    uint32_t m_transformFile = 0;  // 0: none shown
    bool m_loggedDamage = false;   // a refused damage was reported for this agent
    bool m_loggedAttack = false;   // an attack before any timing was reported
    HandleRec* m_barSet = nullptr; // the bar's dynamic vertex set
    HandleRec* m_barModel = nullptr;
    HandleRec* m_barPointer = nullptr; // an instance of the shared pointer
    float m_barFill = 1.0f;
    uint32_t m_barHighlight = 0;
    bool m_barStale = true;   // the vertex set must be written again
    bool m_barRowSet = false; // it holds a bar of the current highlight row
    AvShadow* m_shadow = nullptr;
    std::vector<HSound> m_sounds; // following the character until they end

    // What the voice, the transformation and the hands add.
    HSound m_voiceSound = nullptr;
    HSound m_lipSyncSound = nullptr;
    HandleRec* m_transformComposite = nullptr; // its model is the one shown
    CCharAnim* m_composeAnim = nullptr;        // the composite's data while transformed
    uint32_t m_mainHandItem = 0;               // the hands' item ids
    uint32_t m_offHandItem = 0;
};

// A gadget: a world object with an animated model that activates, launches projectiles whose
// arrival runs the hits queued for it, and takes its team's colours.
class CGadgetView : public CPlaceholderView {
public:
    CGadgetView(uint32_t agent, uint32_t gadget); // a gadget past the table: no model (logged)
    ~CGadgetView() override;
    void GetSelectArt(bool selected, AvSelectArt* art) override;
    void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) override;
    void OnRemove() override; // the flush: launches and arrivals happen now
    bool Draw(bool culled, float dt, TArray<HandleRec*>* drawList) override;
    uint32_t MatchesFilter(uint32_t mask, float* weight) override;
    void OnTrigger(CTrigger* trigger) override;

    void Activate(uint32_t playFlags);
    void Deactivate(uint32_t playFlags);
    void Launch();
    void QueueProjectile(const float target[2], uint32_t plane, float seconds, uint32_t effect,
                         uint32_t key);
    void QueueHit(uint32_t key, uint32_t value);
    void SetTeamColor(uint32_t color); // 0 restores the file's texture
    void SetTeam(uint32_t teamToken);  // a token without party leaves it as it is (logged)
    void SetDisabled(bool on);
    uint32_t GadgetFlags() const; // the gadget table's flags word

    uint32_t m_gadget;
    uint32_t m_gadgetFlags = 0;
    std::vector<ActionChar*> m_actionQueue;
    std::vector<CTrigger*> m_triggerList;

private:
    CTrigger* Pending(uint32_t kind); // the first unfired trigger of the kind in the list
    CTrigger* PendingOrNow(uint32_t kind);
    void QueueOn(uint32_t kind, uint32_t code, const uint32_t* params, unsigned count);
    void LaunchMoment(CTrigger* trigger);
};

// An item lying on the ground: its model with a ground marker, the fall out of a gadget or a
// character, whom it is reserved for, and the pick-up.
class CItemView : public CPlaceholderView {
public:
    CItemView(uint32_t agent, uint32_t item); // hidden while a dropping source holds it
    ~CItemView() override;
    void GetSelectArt(bool selected, AvSelectArt* art) override;
    void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) override;
    void Update(float dt) override;
    bool RayTest(const float origin[3], const float direction[3], float* distance) override;
    bool Draw(bool culled, float dt, TArray<HandleRec*>* drawList) override;
    uint32_t MatchesFilter(uint32_t mask, float* weight) override;
    void OnTrigger(CTrigger* trigger) override;

    void BuildModel();
    void RebuildModel();
    void Show(); // the marker, the drop sound, the ownership
    void Drop(bool withEffect);
    void RefreshOwnership();
    void SetOwner(uint32_t agent);
    void QueuePickup(uint32_t picker);

    uint32_t m_item;
    uint32_t m_owner = 0;
    HModel m_dropModel = nullptr;
    HModel m_marker = nullptr;
};

} // namespace IAgentView

// The character views' shared steps, run by the view manager.
// clang-format off
void     CharViewsSharedStep(float seconds);            // kept records' stats; none kept yet
void     CharViewsPulse(float seconds);                 // the shared pulse phase
float    CharViewsGetPulse();                           // radians in [0, 2 pi)
double   CharViewsOldestRequest();                      // the oldest queued action; -1: none
void     CharViewsRunDeferred(void (*function)());      // now, or after every queued action
uint32_t CharViewsSequenceLength();                     // actions of every view still queued
float    CharViewsCastTimeOverride();                   // +inf: none
void     CharViewsSetCastTimeOverride(float seconds);
void     CharViewsSeedForTest(uint32_t seed);             // the damage draws' generator
void     CharViewsDancersShutdown();                   // every dancer ghost ends
uint32_t CharViewsDancerCount();
void     CharViewsQueueReset();                         // forgets the sequence (views flushed)
IAgentView::CCharView* CharViewsDummy();                // takes actions of agents without a view
void     CharViewsDummyStep();                          // its effects and actions, once a frame
// An effect at a point on the ground: on the shared view, at once unless it waits for an action.
void     CharViewsQueueGroundEffect(uint32_t effect, float x, float y, uint32_t plane,
                                    uint32_t lifetime, uint32_t teamColor);
void     CharViewSetFocus(IAgentView::CCharView* view, bool on); // CHAR_FLAG_FOCUS
// clang-format on

// The item views' lists: items announced before their view exists, items a gadget drops at
// its activation, items a character carries until it dies and pick-ups waiting for their
// picker's moment (avitem.cpp).
// clang-format off
// The model play flags of a gadget's activation and deactivation for the client's flags.
uint32_t GadgetActivatePlayFlags(uint32_t playFlags);
uint32_t GadgetDeactivatePlayFlags(uint32_t playFlags);
void     ItemAnnounceSource(uint32_t item, uint32_t source); // a source without a view: nothing
void     ItemQueuePickupOf(uint32_t item, uint32_t picker); // not a character: removed at once
void     ItemPickupDone(uint32_t picker);              // the picker's moment
void     ItemGadgetActivated(uint32_t gadget);         // its items fall
void     ItemCarriedDrop(uint32_t carrier);            // the dead carrier's items fall
void     ItemViewsShutdown();                          // every list emptied
uint32_t ItemPendingCount();
uint32_t ItemGadgetDropCount();
uint32_t ItemCarriedCount();
uint32_t ItemPickupCount();
bool     ItemGetData(uint32_t item, AvItemData* out);   // the item client's; false: unknown
// The character views' shared action view resolves the hit that waited for this key.
void     CharViewsResolveImpactByKey(uint32_t key);
// clang-format on

// Ghost requests: a request whose model file is still on its way waits and starts once the
// file is there, or is dropped with its view.
namespace IAgentView {
struct PendingGhost {
    CCharView* view;
    float lifetime; // 0: the sequence's length; +inf: until ended
    uint32_t fileId;
    uint32_t placement; // GHOST_PLACE_*
    uint32_t sequenceKey;
    uint32_t color; // team colour id, 0 none
    uint32_t ghostFlags;
    uint32_t modelFlags;
    float position[3];
    uint32_t target; // aimed at, 0 none
};
} // namespace IAgentView
// clang-format off
IAgentView::PendingGhost RequestGhost(IAgentView::CCharView* view, uint32_t file, uint32_t sequenceKey,
                                      float lifetime, uint32_t placement);
void     StartGhost(const IAgentView::PendingGhost& request); // now, or once the file is there
void     PollPendingGhosts();                           // once a frame
void     DropPendingGhosts(const IAgentView::CCharView* view);
uint32_t PendingGhostCount();
uint32_t PendingGhostFile(uint32_t index);              // 0 past the list
void     CharLinkShutdown();                            // pending requests and dancers dropped
void     CharViewsStartup();                            // the bar's material and pointer (fatal when made)
void     CharViewsShutdown();                           // both must exist
bool     CharViewsBarReady();                           // the material and pointer exist
// The bar's sixteen vertices for a fill and highlight row.
void     HealthBarBuild(float fill, uint32_t highlight, HealthBarVertex out[HEALTH_BAR_VERTICES]);
// The bar written into its vertex set for a fill and highlight row. A set that already holds a
// bar of that row (whole false) keeps its bytes between locks: only the fill's places change.
void     HealthBarWrite(HandleRec* set, float fill, uint32_t highlight, bool whole);
// The bar's rows facing the camera's direction (x, y), at a point.
void     HealthBarRows(const float direction[2], const float at[3], float rows[3][4]);
float    HealthBarPointerZ(float z, float pulse);       // bobbing over the bar
void     CharLinkSetPresenceForTest(bool (*present)(uint32_t fileId)); // null: the model preload
void     CharLinkSetFadeForTest(float (*fade)(HModel model));          // null: the model's fade
// clang-format on
