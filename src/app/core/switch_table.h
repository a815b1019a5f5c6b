// The table of every VORN_* switch: one line each, read by switches.h. A switch is an
// environment variable; "Once" switches are read at their first use and kept for the run,
// "EachTime" switches are read again at every use.
//
// VORN_SWITCH(id, "VORN_NAME", kind, "default", when, "meaning")
//   kind: Flag (on when set; some also need a value other than "0": see the meaning),
//         Integer, Number (a decimal), Text, List (comma-separated unless the meaning says otherwise)
//   default: what an unset switch means, as text ("" = off / nothing)
//
// New switches are added here, and the README's list of switches is this table's list.

// Log
VORN_SWITCH(LogTime, "VORN_LOG_TIME", Flag, "", Once, "time in ms on every log line")
VORN_SWITCH(LogFrame, "VORN_LOG_FRAME", Flag, "", Once, "frame number on every log line")

// Start-up and the edition
VORN_SWITCH(FirstRun, "VORN_FIRST_RUN", Flag, "", Once, "treat the start as a first run")
VORN_SWITCH(CrashTest, "VORN_CRASH_TEST", Integer, "0", Once, "not 0: crash on purpose to test the crash report")
VORN_SWITCH(FileTrace, "VORN_FILE_TRACE", Text, "", Once, "file of the file-access trace")
VORN_SWITCH(NoHeroOverlay, "VORN_NO_HERO_OVERLAY", Flag, "", Once, "no remaster override tree")
VORN_SWITCH(LoaderOff, "VORN_LOADER_OFF", Flag, "", Once, "everything loads on the main thread")
VORN_SWITCH(NoGameplayChanges, "VORN_NO_GAMEPLAY_CHANGES", Flag, "", Once, "the 2001 rules: every gameplay change off")
VORN_SWITCH(GameplayOff, "VORN_GAMEPLAY_OFF", List, "", Once, "gameplay changes to turn off, by key")
VORN_SWITCH(StatsUrl, "VORN_STATS_URL", Text, "", Once, "the statistics endpoint (https, or http on 127.0.0.1)")
VORN_SWITCH(StatsOff, "VORN_STATS_OFF", Flag, "", Once, "no usage statistics (any value, even empty)")
VORN_SWITCH(UpdateUrl, "VORN_UPDATE_URL", Text, "", Once, "the update server's address (https, or http on 127.0.0.1)")
#if VORN_TEST_HOOKS
// Only builds made for the tests (the CMake option VORN_TEST_HOOKS) have these three.
VORN_SWITCH(UpdateDir, "VORN_UPDATE_DIR", Text, "", Once, "test builds only: the folder that holds installed.json")
VORN_SWITCH(UpdateTestKey, "VORN_UPDATE_TEST_KEY", Text, "", Once,
            "test builds only: one more trusted key (64 hex digits) for a server on http://127.0.0.1")
VORN_SWITCH(UpdateCutAfter, "VORN_UPDATE_CUT_AFTER", Text, "", EachTime,
            "test builds only: n or step:n, the process ends with code 3 after that step's n-th time")
#endif
VORN_SWITCH(Upscaler, "VORN_UPSCALER", Text, "", EachTime,
            "the upscaler to use; one beginning with \"dlss\" allows DLSS")
VORN_SWITCH(VramMb, "VORN_VRAM_MB", Integer, "0", Once, "the video memory in MB, when above 0")

// Window and GL context
VORN_SWITCH(FullscreenDryRun, "VORN_FULLSCREEN_DRYRUN", Flag, "", EachTime,
            "log fullscreen switches without making them")
VORN_SWITCH(WindowBehind, "VORN_WINDOW_BEHIND", Flag, "", Once, "show the window behind the others")
VORN_SWITCH(WindowOnscreen, "VORN_WINDOW_ONSCREEN", Flag, "", Once, "a window behind the others stays on the desktop")
VORN_SWITCH(RestoreFixOff, "VORN_RESTORE_FIX_OFF", Flag, "", Once, "no fullscreen restore fix after a minimise")
VORN_SWITCH(Gl33, "VORN_GL_33", Flag, "", Once, "ask only for an OpenGL 3.3 context")
VORN_SWITCH(ShaderDump, "VORN_SHADER_DUMP", Text, "", EachTime, "folder the shader texts are written to")

// Input and audio
VORN_SWITCH(Keys, "VORN_KEYS", List, "", Once, "scripted key presses, frame:key:length items")
VORN_SWITCH(VirtualPad, "VORN_VIRTUAL_PAD", Text, "", Once,
            "virtual pads: set and not 0 a recognised one, \"raw\" a raw joystick, \"both\" both")
VORN_SWITCH(Mute, "VORN_MUTE", Integer, "0", Once, "not 0: the master gain at 0")
VORN_SWITCH(TraceSounds, "VORN_TRACE_SOUNDS", Integer, "0", Once, "not 0: a log line per sound played, per sound file loaded and per fighter's voice")
VORN_SWITCH(AudioLatencyMs, "VORN_AUDIO_LATENCY_MS", Number, "", Once, "the audio output delay in ms")
VORN_SWITCH(Capture, "VORN_CAPTURE", Text, "", Once,
            "the video file a replay is captured to; the mix is then made offline")
VORN_SWITCH(CaptureFrames, "VORN_CAPTURE_FRAMES", Integer, "0", Once,
            "above 0: the capture ends the run after that many frames")
VORN_SWITCH(CaptureShrinkAt, "VORN_CAPTURE_SHRINK_AT", Integer, "0", Once,
            "above 0: the capture halves the window at that frame (a test)")
VORN_SWITCH(CaptureFrameMs, "VORN_CAPTURE_FRAME_MS", Integer, "30000", Once,
            "above 0: the longest a frame's write to the encoder may take, in ms, before the capture stops")
VORN_SWITCH(CaptureEndMs, "VORN_CAPTURE_END_MS", Integer, "300000", Once,
            "above 0: how long the encoder is waited for at the capture's end, in ms, before it is ended")
VORN_SWITCH(Ffmpeg, "VORN_FFMPEG", Text, "ffmpeg", Once, "the ffmpeg program that encodes a capture")
VORN_SWITCH(VideoTrace, "VORN_VIDEO_TRACE", Flag, "", Once, "a log line per video frame decoded and shown")
VORN_SWITCH(VideoNoMf, "VORN_VIDEO_NO_MF", Flag, "", EachTime, "a .mp4 video is played from the .mpg of the same name")

// The main loop
VORN_SWITCH(FrameDt, "VORN_FRAME_DT", Number, "0", Once, "a fixed time step in seconds")
VORN_SWITCH(QuitOn, "VORN_QUIT_ON", List, "", Once, "end when a state is entered: name[@count] items")
VORN_SWITCH(PipelineCycle, "VORN_PIPELINE_CYCLE", Integer, "0", Once, "the next pipeline every N frames")
VORN_SWITCH(DrawBeforeShot, "VORN_DRAW_BEFORE_SHOT", Integer, "0", Once,
            "draw only the N frames before each --screenshot frame")
VORN_SWITCH(MinimizeAt, "VORN_MINIMIZE_AT", Integer, "0", Once, "minimise at frame N, restore at N + 60")
VORN_SWITCH(MenuAheadOff, "VORN_MENU_AHEAD_OFF", Flag, "", Once, "the intro prepares nothing for the menu")
VORN_SWITCH(Selection2001, "VORN_SELECTION_2001", Flag, "", Once,
            "the hero selection as in 2001, over the menu's own scene")
VORN_SWITCH(SelectionJson, "VORN_SELECTION_JSON", Text, "", Once,
            "the hero selection's staging file in place of ui/selection.json")
VORN_SWITCH(MenuWarmMs, "VORN_MENU_WARM_MS", Number, "", Once, "the menu's warm budget in ms")
VORN_SWITCH(Perf, "VORN_PERF", Flag, "", Once, "performance lines")
VORN_SWITCH(PerfSplit, "VORN_PERF_SPLIT", Flag, "", Once, "where a slow frame's time went")
VORN_SWITCH(VramCensus, "VORN_VRAM_CENSUS", List, "", Once,
            "frames of the modern pipeline whose video memory is counted and logged")
VORN_SWITCH(GpuProfile, "VORN_GPU_PROFILE", Text, "", EachTime,
            "the modern frame's GPU time per pass in the log; \"all\": every frame, not the first 120; on a "
            "renderer that draws on the CPU every pass waits for the work before it")
VORN_SWITCH(PerfStall, "VORN_PERF_STALL", Number, "50", Once, "the frame time in ms above which a frame is a stall")
VORN_SWITCH(PacingSleep, "VORN_PACING_SLEEP", Text, "", Once,
            "ms:period:first: the frame pacing sleeps that long on every period-th frame from the first on")
VORN_SWITCH(NvmlOff, "VORN_NVML_OFF", Flag, "", Once, "the GPU's sensors not read")
VORN_SWITCH(NvmlFakeHold, "VORN_NVML_FAKE_HOLD", Text, "", Once,
            "mask:first:last (mask in hexadecimal): held-back reasons added to the sensors' readings in those seconds")
VORN_SWITCH(Shots, "VORN_SHOTS", Text, "", Once, "folder for the screenshots that states take")

// Loading
VORN_SWITCH(LoadingThreadOff, "VORN_LOADING_THREAD_OFF", Flag, "", EachTime, "set and not 0: no loading screen")
VORN_SWITCH(LoadingTurns, "VORN_LOADING_TURNS", Integer, "", Once,
            "1: the loading screen and the load take the GPU in turns, 0: never (on llvmpipe too, whose "
            "contexts otherwise take strict turns, the loader's without one)")
VORN_SWITCH(LoadWait, "VORN_LOAD_WAIT", Integer, "", Once,
            "1: always wait for a key after a stage has loaded, 0: never")
VORN_SWITCH(LoadingShot, "VORN_LOADING_SHOT", Text, "", Once,
            "screenshots of the loading screen: file[@0.25,prompt1,page0.5]")
VORN_SWITCH(LoadTrace, "VORN_LOAD_TRACE", Flag, "", Once, "a log line per file loaded and per stage load step")

// Replays
VORN_SWITCH(Record, "VORN_RECORD", Text, "", Once, "folder an input recording of the stage is written to")
VORN_SWITCH(Replay, "VORN_REPLAY", Text, "", EachTime, "the input recording to play back (read as a stage loads)")
VORN_SWITCH(Autoplay, "VORN_AUTOPLAY", Flag, "", EachTime, "bots play the stage (read as a stage loads)")
VORN_SWITCH(AutoplayWarp, "VORN_AUTOPLAY_WARP", Number, "0", Once,
            "above 0: the bots warp the heroes once a checkpoint lasts this many seconds, then every half of it")
VORN_SWITCH(AutoplayLinger, "VORN_AUTOPLAY_LINGER", Number, "0", Once,
            "above 0: the bots stand still this many seconds in a checkpoint cleared of enemies")
VORN_SWITCH(AutoplayWay, "VORN_AUTOPLAY_WAY", Integer, "0", Once,
            "1: the bots take a fork's \"otherwise\" way instead of its \"whenEndPassed\" way")
VORN_SWITCH(AutoHold, "VORN_AUTOHOLD", Text, "", Once,
            "the bots grab enemies and hold them; \"throw\": they throw them")
VORN_SWITCH(God, "VORN_GOD", Flag, "", Once, "the bots keep every hero's life at 60 or more")

// Characters and models
VORN_SWITCH(CharacterModel, "VORN_CHARACTER_MODEL", List, "", EachTime,
            "name:model items separated by ';': the model a character loads")
VORN_SWITCH(TraceBodyLow, "VORN_TRACE_BODYLOW", Flag, "", Once,
            "trace the skin sample of the models read and the lowest skin of each drawn fighter")
VORN_SWITCH(HeightRule, "VORN_HEIGHT_RULE", Text, "", EachTime,
            "\"clip\": fighters stand on their clips' own height; any other value: they do not")
VORN_SWITCH(TraceMouth, "VORN_TRACE_MOUTH", Flag, "", Once, "a log line per mouth pass")
VORN_SWITCH(MouthOpen, "VORN_MOUTH_OPEN", Flag, "", Once, "every mouth stays fully open")
VORN_SWITCH(NoCorpse2001, "VORN_NO_CORPSE_2001", Flag, "", Once, "a corpse never turns into its 2001 model")
VORN_SWITCH(TraceCorpse, "VORN_TRACE_CORPSE", Flag, "", Once,
            "trace corpses and fighters drawn blended at full opacity")
VORN_SWITCH(TracePoseStep, "VORN_TRACE_POSESTEP", Flag, "", Once, "a log line per drawn pose: its largest bone turn")
VORN_SWITCH(NoFootLift, "VORN_NO_FOOT_LIFT", Flag, "", Once,
            "no ground fitting of feet, hands and trunk, and no timed pose fades")
VORN_SWITCH(CorpseShade, "VORN_CORPSE_SHADE", Number, "", Once,
            "the brightness of a lying corpse, 0 to 1 (else the edition's)")
VORN_SWITCH(TraceProps, "VORN_TRACE_PROPS", Flag, "", Once, "trace the 2001 prop nodes that follow their own clip")
VORN_SWITCH(JumpFadeOff, "VORN_JUMP_FADE_OFF", Flag, "", Once, "no pose fade over a sudden jump of the pelvis")
VORN_SWITCH(TraceJumpFade, "VORN_TRACE_JUMPFADE", Flag, "", Once, "a log line per jump fade")
VORN_SWITCH(FadeMatrixLerp, "VORN_FADE_MATRIX_LERP", Flag, "", Once, "pose fades blend matrices element by element")
VORN_SWITCH(TraceFadeScale, "VORN_TRACE_FADESCALE", Flag, "", Once,
            "a log line per faded pose: how far the blend shrinks the skin")
VORN_SWITCH(NoSettle, "VORN_NO_SETTLE", Flag, "", EachTime, "fallen bodies are not laid onto the floor")
VORN_SWITCH(TraceSettle, "VORN_TRACE_SETTLE", Text, "", Once,
            "a line per laid body; \"pose\": also its joints every frame")
VORN_SWITCH(TraceSpring, "VORN_TRACE_SPRING", Flag, "", Once, "a log line per sprung chain step")
VORN_SWITCH(TraceStepTurn, "VORN_TRACE_STEPTURN", Flag, "", Once, "a log line per limb turned onto a step")
VORN_SWITCH(TraceCeiling, "VORN_TRACE_CEILING", Flag, "", Once, "a log line per push under a prop's box")
VORN_SWITCH(TraceFeet, "VORN_TRACE_FEET", Flag, "", Once, "a log line per foot-lift step")
VORN_SWITCH(GuardSnapNoHeight, "VORN_GUARD_SNAP_NO_HEIGHT", Flag, "", Once,
            "clip ends snapped to the guard keep their heights")

// The stage
VORN_SWITCH(Seed, "VORN_SEED", Integer, "", EachTime, "the stage's random seed (else from the clock)")
VORN_SWITCH(SimSteps, "VORN_SIMSTEPS", Integer, "1", Once, "stage steps per frame")
VORN_SWITCH(FixedDt, "VORN_FIXEDDT", Number, "", Once, "the stage's fixed step in seconds")
VORN_SWITCH(QuitAfter, "VORN_QUIT_AFTER", Text, "", EachTime, "end the game when this stage ends")
VORN_SWITCH(ShotOn, "VORN_SHOT_ON", Text, "", Once, "screenshots from the first stage event whose name holds this text")
VORN_SWITCH(ShotAt, "VORN_SHOT_AT", List, "0", Once, "the seconds after the VORN_SHOT_ON event of its screenshots")
VORN_SWITCH(ShotDir, "VORN_SHOT_DIR", Text, ".", EachTime, "folder of the stage's screenshots")
VORN_SWITCH(FreezeOn, "VORN_FREEZE_ON", Text, "", Once,
            "freeze the stage after the first event whose name holds this text")
VORN_SWITCH(FreezeDelay, "VORN_FREEZE_DELAY", Number, "0", EachTime, "seconds between the event and the freeze")
VORN_SWITCH(Checkpoint, "VORN_CHECKPOINT", Integer, "", EachTime, "the checkpoint the stage starts at")
VORN_SWITCH(PlanesOverlay, "VORN_PLANES_OVERLAY", Text, "", EachTime, "the planes overlay file to use")
VORN_SWITCH(NoPlanesOverlay, "VORN_NO_PLANES_OVERLAY", Flag, "", EachTime, "no planes overlay")
VORN_SWITCH(PositionalSoundOff, "VORN_POSITIONAL_SOUND_OFF", Flag, "", EachTime, "no positional sound table")
VORN_SWITCH(Players, "VORN_PLAYERS", List, "", EachTime, "the heroes of the players, by name")
VORN_SWITCH(HeroStart, "VORN_HERO_START", List, "", EachTime, "x,z[,heading[,y]] per hero separated by ';': the start point, its heading in radians, its height")
VORN_SWITCH(NoEnemies, "VORN_NO_ENEMIES", Flag, "", Once, "no enemy is spawned")
VORN_SWITCH(BossLife, "VORN_BOSS_LIFE", Integer, "", EachTime, "the life of a boss")
VORN_SWITCH(GameOverAt, "VORN_GAMEOVER_AT", Number, "", Once, "game over at this second of the stage")
VORN_SWITCH(ExitMenu, "VORN_EXITMENU", List, "", Once,
            "open,close: seconds at which the exit menu opens and closes (once a run)")
VORN_SWITCH(LightAt, "VORN_LIGHT_AT", List, "", Once, "a debug light: x,y,z,intensity,range,from,to")
VORN_SWITCH(LayItems, "VORN_LAY_ITEMS", Flag, "", EachTime, "lay every power-up and weapon kind")
VORN_SWITCH(BreakProp, "VORN_BREAK_PROP", List, "", Once, "index[,seconds]: break that prop")
VORN_SWITCH(ExplodeAt, "VORN_EXPLODE_AT", List, "", Once, "x,y,z[,seconds]: an explosion there")
VORN_SWITCH(MissileAt, "VORN_MISSILE_AT", List, "", Once, "x,y,z,dx,dy,dz[,seconds]: a missile from there")
VORN_SWITCH(Trace, "VORN_TRACE", Flag, "", Once, "a log line per stage step")
VORN_SWITCH(CamLog, "VORN_CAMLOG", Flag, "", Once, "a log line per camera step")
VORN_SWITCH(Bounds, "VORN_BOUNDS", Flag, "", Once, "log the fighters leaving the stage's bounds")
VORN_SWITCH(TracePropAnim, "VORN_TRACE_PROPANIM", Integer, "", Once,
            "a prop number: log its motion each frame; set at all: trace the props' ambient sounds")
VORN_SWITCH(TracePropHit, "VORN_TRACE_PROPHIT", Flag, "", Once, "a log line per blow that reaches or misses the props")
VORN_SWITCH(TraceBullets, "VORN_TRACE_BULLETS", Flag, "", Once, "a log line per shot fired")

// The fighters: the hero and the enemies
VORN_SWITCH(TraceBlows, "VORN_TRACE_BLOWS", Flag, "", Once, "a log line per hero blow that lands")
VORN_SWITCH(TraceEhit, "VORN_TRACE_EHIT", Flag, "", Once, "a log line per blow that reaches a hero")
VORN_SWITCH(TraceSpacing, "VORN_TRACE_SPACING", Flag, "", Once, "a log line per enemy spacing step")
VORN_SWITCH(TraceEnemyY, "VORN_TRACE_ENEMYY", Flag, "", Once, "a log line per enemy height step")
VORN_SWITCH(TraceEnemyPose, "VORN_TRACE_EPOSE", Flag, "", Once, "log lines of every enemy's pose per step")
VORN_SWITCH(TraceGuard, "VORN_TRACE_GUARD", Flag, "", Once, "a log line per step of an enemy's guard and look")
VORN_SWITCH(TraceHitBlend, "VORN_TRACE_HITBLEND", Flag, "", Once,
            "log lines of how far an enemy's limbs jump in the 12 steps after a hit ends")
VORN_SWITCH(NoHitEndBlend, "VORN_NO_HITEND_BLEND", Flag, "", Once, "no blend at the end of an enemy's hit or rise")
VORN_SWITCH(NoSpineLean, "VORN_NO_SPINE_LEAN", Flag, "", Once, "the enemies' spines do not lean as they lose life")
VORN_SWITCH(TraceRoger, "VORN_TRACE_ROGER", Text, "", Once,
            "a log line per 8th step of the boss roger (\"every\": per step)")
VORN_SWITCH(BobCounterMin, "VORN_BOB_COUNTER_MIN", Number, "", EachTime,
            "seconds into a combo from which the enemy bob counters it")

VORN_SWITCH(TraceHturn, "VORN_TRACE_HTURN", Flag, "", Once, "a log line per hero step: its facing, body and blend")
VORN_SWITCH(TraceJump, "VORN_TRACE_JUMP", Flag, "", Once, "log lines of the hero's jumps, kicks and landings")
VORN_SWITCH(TraceHeroY, "VORN_TRACE_HEROY", Flag, "", Once, "a log line per hero step: its height and floor")
VORN_SWITCH(TraceFeetXz, "VORN_TRACE_FEETXZ", Flag, "", Once, "a log line per hero step: its clips and feet")
VORN_SWITCH(SlamLift, "VORN_SLAM_LIFT", Number, "", EachTime,
            "metres added to a hero's height at a jump-slam (a test lift)")

// The modern pipeline (read when the pipeline is made or initialised, unless "once")
VORN_SWITCH(BloodLook, "VORN_BLOOD_LOOK", Text, "", EachTime, "\"old\": the old blood look")
VORN_SWITCH(HitLook, "VORN_HIT_LOOK", Text, "", EachTime,
            "\"sprite\": the 2001 hit sprite instead of the remaster's hit look")
VORN_SWITCH(HitWarp, "VORN_HIT_WARP", Integer, "-1", EachTime, "the hit warp level")
VORN_SWITCH(WaveSmoke, "VORN_WAVE_SMOKE", Number, "5", EachTime, "the strength of the blasts' smoke")
VORN_SWITCH(WaveLook, "VORN_WAVE_LOOK", List, "0.6,0.6,0.06,2", Once,
            "four numbers of the blasts' dust: density factor, albedo, the veil inside a ring, an explosion's fire glow")
VORN_SWITCH(ColumnLook, "VORN_COLUMN_LOOK", List, "1.5,1,1,0.5", Once,
            "four numbers of an explosion's dust column: density (0: rings only), albedo, fire glow, reach")
VORN_SWITCH(WaveRing, "VORN_WAVE_RING", List, "0.33,0.11", Once,
            "two numbers: the dust ring's density of an explosion and of a blow")
VORN_SWITCH(PlumeLook, "VORN_PLUME_LOOK", List, "0.5,1,2.2,0.4", Once,
            "four numbers of the wrecks' plumes: density per metre (0: none), albedo, height, rise")
VORN_SWITCH(PlumeWidth, "VORN_PLUME_WIDTH", List, "0.15,0.16", Once,
            "two numbers of the wrecks' plumes: radius at the source, widening per metre")
VORN_SWITCH(BlastWarp, "VORN_BLAST_WARP", Number, "0.49", Once, "the blast fronts' screen warp (0: none)")
VORN_SWITCH(MissileFx, "VORN_MISSILE_FX", Integer, "1", EachTime, "0: no missile effects")
VORN_SWITCH(ArrowDrape, "VORN_ARROW_DRAPE", Flag, "", EachTime,
            "starting with 0: guide arrows are not draped on the ground")
VORN_SWITCH(Markers, "VORN_MARKERS", Flag, "", EachTime, "starting with 0: no pick-up markers")
VORN_SWITCH(MarkerStrength, "VORN_MARKER_STRENGTH", Number, "0.1", EachTime, "the pick-up markers' strength")
VORN_SWITCH(PickupLight, "VORN_PICKUP_LIGHT", Number, "0.75", EachTime, "the light on things to pick up")
VORN_SWITCH(PickupRim, "VORN_PICKUP_RIM", Number, "0.3", EachTime, "the red rim of things to pick up")
VORN_SWITCH(Storymap, "VORN_STORYMAP", Text, "", EachTime, "the story map's folder")
VORN_SWITCH(StageTitle, "VORN_STAGE_TITLE", Text, "", Once,
            "\"3d\": no 2D stage title card; \"swipe\" or \"hits\": that card style whatever the look file says")
VORN_SWITCH(RenderScale, "VORN_RENDER_SCALE", Number, "0", Once, "the render scale, when above 0")
VORN_SWITCH(MeshDefines, "VORN_MESH_DEFINES", List, "", EachTime, "profiling defines of the scene shader (PROF_NO_...)")
VORN_SWITCH(MaterialBc7, "VORN_MATERIAL_BC7", Text, "", EachTime, "\"0\": material maps uncompressed (RGBA8)")
VORN_SWITCH(KeepOriginals, "VORN_KEEP_ORIGINALS", Text, "", EachTime, "\"1\": replaced 2001 textures keep their size")
VORN_SWITCH(KeepMaterials, "VORN_KEEP_MATERIALS", Text, "", EachTime, "\"1\": material sets stay across stages")
VORN_SWITCH(OriginalDraws, "VORN_ORIGINAL_DRAWS", Flag, "", Once,
            "tell once each texture with a material set that is drawn as its original, and why")
VORN_SWITCH(SkinSelftest, "VORN_SKIN_SELFTEST", Flag, "", EachTime,
            "run the skinning self-test at the modern pipeline's start")
VORN_SWITCH(LayeredShadows, "VORN_LAYERED_SHADOWS", Flag, "", EachTime,
            "starting with 1: a point lamp's shadow faces in one draw")
VORN_SWITCH(MergeCasters, "VORN_MERGE_CASTERS", Flag, "", Once,
            "starting with 1: a character's skinned pieces cast their shadow as one merged caster")
VORN_SWITCH(VrsOff, "VORN_VRS_OFF", Flag, "", EachTime, "no variable-rate shading")
VORN_SWITCH(VrsShow, "VORN_VRS_SHOW", Flag, "", Once,
            "the shading-rate image drawn over the scene where variable-rate shading is used")
VORN_SWITCH(LightLog, "VORN_LIGHT_LOG", Flag, "", EachTime,
            "the modern frame's light, shadow and probe reports (the shadow lamps' choice, the tiles drawn "
            "again) in the debug log")
VORN_SWITCH(ProbeGridOff, "VORN_PROBE_GRID_OFF", Flag, "", Once,
            "no grid of fixed reflection probes: the moving probe serves alone (any value, even empty)")
VORN_SWITCH(ProbeGridNow, "VORN_PROBE_GRID_NOW", Flag, "", Once,
            "the reflection-probe grid baked whole in one frame (any value, even empty)")
VORN_SWITCH(ProbeFreeze, "VORN_PROBE_FREEZE", Flag, "", Once,
            "the moving reflection probe is captured again only for a scene change (any value, even empty)")
VORN_SWITCH(ProbeDump, "VORN_PROBE_DUMP", Text, "", Once,
            "a folder the reflection probes' pictures are written to (probes_STAGE.png, probe_FRAME.png)")
VORN_SWITCH(AoLog, "VORN_AO_LOG", Flag, "", Once,
            "each occluder of the occlusion volume's bake in the log, with its centre (any value, even empty)")
VORN_SWITCH(AoBakeWhole, "VORN_AO_BAKE_WHOLE", Flag, "", Once,
            "the occlusion volume baked whole in one frame in play too (any value, even empty)")
VORN_SWITCH(Look, "VORN_LOOK", Text, "", EachTime, "the stage look to load; \"off\": none")
VORN_SWITCH(ExposureLog, "VORN_EXPOSURELOG", Flag, "", Once,
            "every 2 s of frame time: the adapted scene luminance and exposure in the log")
VORN_SWITCH(ModernDebug, "VORN_MODERN_DEBUG", Integer, "0", EachTime, "the modern pipeline's debug view")
VORN_SWITCH(Tour, "VORN_TOUR", Text, "", Once,
            "a review tour's file: camera stops and debug views to save, then the end")
VORN_SWITCH(Ids, "VORN_IDS", Text, "", Once,
            "frame:file.json, in debug view 29: that frame's objects and their picture written there")
VORN_SWITCH(GeometryTrial, "VORN_GEOMETRY_TRIAL", Text, "", EachTime,
            "a folder of lamps.json, lights.json and the geometry index's index_versions.json to try")
VORN_SWITCH(MotionblurJson, "VORN_MOTIONBLUR_JSON", Text, "", EachTime, "the motion blur file to read")
VORN_SWITCH(FineNetsJson, "VORN_FINE_NETS_JSON", Text, "", EachTime, "the fine nets file to read")
VORN_SWITCH(FineNetsOff, "VORN_FINE_NETS_OFF", Flag, "", EachTime, "no fine nets")
VORN_SWITCH(SceneFull, "VORN_SCENE_FULL", Flag, "", EachTime,
            "the scene shader whole: no lean or stage-surface variants")
VORN_SWITCH(DepthProgram, "VORN_DEPTH_PROGRAM", Flag, "", Once, "starting with 0: no depth-only scene programs")
VORN_SWITCH(StageProgram, "VORN_STAGE_PROGRAM", Flag, "", Once, "starting with 0: no stage-surface scene programs")
VORN_SWITCH(StageKeep, "VORN_STAGE_KEEP", Text, "", Once,
            "letters A to H (no F): switch groups the stage-surface programs keep")
VORN_SWITCH(ModernHide, "VORN_MODERN_HIDE", List, "", Once, "objects whose names contain one of these are not drawn")
VORN_SWITCH(RotorSway, "VORN_ROTOR_SWAY", List, "14,18,0.8,1.2,1,5", Once,
            "six numbers of the plants' sway under a rotor: reach from, to (m), lean, gust, its clock, height cap")
VORN_SWITCH(RotorSwaySkip, "VORN_ROTOR_SWAY_SKIP", List, "stages/stage1b:oggetti02/tree_01", Once,
            "meshes that do not sway under a rotor")
VORN_SWITCH(RotorWash, "VORN_ROTOR_WASH", List, "", Once,
            "four numbers of the rotor wash: strength, ring speed, its spread, seconds between rings")
VORN_SWITCH(FlameLook, "VORN_FLAME_LOOK", List, "", Once,
            "four numbers of the missile flames: length, width, brightness, the exhaust light's brightness")
VORN_SWITCH(TrailLook, "VORN_TRAIL_LOOK", List, "", Once,
            "four numbers of the missile trails' smoke; the third is the seconds a trail takes to fade")
VORN_SWITCH(HitLog, "VORN_HIT_LOG", Flag, "", Once, "a log line for every new hit look")
VORN_SWITCH(HitBright, "VORN_HIT_BRIGHT", Number, "0.7", Once,
            "the brightness of the remaster hit look's elements (below 0 counts as 0)")
VORN_SWITCH(BloodShade, "VORN_BLOOD_SHADE", List, "", Once,
            "four numbers of the wet blood: albedo scale, darkening thickness, light wrap, translucency")
VORN_SWITCH(ArrowGlow, "VORN_ARROW_GLOW", List, "", Once,
            "four numbers of the guide arrows: glow (0 or less: off), band, band runs a second, ground darkening")
VORN_SWITCH(PickupGlow, "VORN_PICKUP_GLOW", List, "", Once,
            "four numbers of the power-up texts: glow (0 or less: off), edge darkening, white core, shine")
VORN_SWITCH(WreckSprites, "VORN_WRECK_SPRITES", Flag, "", Once,
            "smoking wrecks drawn as billboard smoke puffs instead of volumetric plumes")
VORN_SWITCH(FogRotor, "VORN_FOG_ROTOR", List, "5.5,14,3,8,3", Once,
            "the fog banks round a rotor: cleared radius (0 or less: off), flow reach, flow speed, tiles radius, ease s")
VORN_SWITCH(FogLamps, "VORN_FOG_LAMPS", List, "", EachTime,
            "two numbers replacing the fog banks' lamp fall-off and reach")
VORN_SWITCH(SpriteNearDither, "VORN_SPRITE_NEAR_DITHER", Flag, "", Once,
            "blended sprites near the camera dissolve in the dither pattern instead of dimming")
VORN_SWITCH(CoronaDepthTest, "VORN_CORONA_DEPTHTEST", Flag, "", Once,
            "the lamps' halos are depth-tested like other sprites")
VORN_SWITCH(DebugBreak, "VORN_DEBUG_BREAK", Text, "", Once,
            "a test glass break every 10 s: x,y,z[,explosion above 0.5], or \"focus\" (with a 1: an explosion)")
VORN_SWITCH(DofLog, "VORN_DOF_LOG", Flag, "", Once, "the depth of field's focus in the log every 2 s")
VORN_SWITCH(DofHistoryOff, "VORN_DOF_HISTORY_OFF", Flag, "", Once, "the depth of field keeps no history")
VORN_SWITCH(DofShow, "VORN_DOF_SHOW", Flag, "", Once, "the depth of field's blurred area painted magenta")
VORN_SWITCH(HeroCameraOn, "VORN_HERO_CAMERA_ON", Text, "", Once, "\"eyes\" or \"face\": a view from the hero's eyes")
VORN_SWITCH(CutoutTrial, "VORN_CUTOUT_TRIAL", Text, "", Once, "name[:value] or name:blend[value]: a cut-out to try")
VORN_SWITCH(DetailProbeMs, "VORN_DETAIL_PROBE_MS", Number, "11", EachTime, "the first run's frame budget in ms")
VORN_SWITCH(LightingDir, "VORN_LIGHTING_DIR", Text, "", Once, "the folder of the lighting tracks")
VORN_SWITCH(LightingPort, "VORN_LIGHTING_PORT", Text, "", EachTime,
            "the lighting editor's port on 127.0.0.1 (47821 when unset; 0: any free port, logged)")
VORN_SWITCH(LampTypes, "VORN_LAMP_TYPES", Text, "", EachTime, "\"0\": no lamp types")
VORN_SWITCH(LightReach, "VORN_LIGHT_REACH", Flag, "", EachTime, "each stage's lamps and how far they reach, in the log")
VORN_SWITCH(MenuShadowsOff, "VORN_MENU_SHADOWS_OFF", Flag, "", Once, "the hero selection's spot casts no shadow")
VORN_SWITCH(NoCorpseShadows, "VORN_NO_CORPSE_SHADOWS", Flag, "", Once, "fading corpses cast no shadow")
VORN_SWITCH(LayeredFinish, "VORN_LAYERED_FINISH", Flag, "", Once,
            "each draw of a point lamp's shadow faces waits for the GPU")
VORN_SWITCH(SolidOff, "VORN_SOLID_OFF", Flag, "", Once, "no solid (discard-free) scene programs")
VORN_SWITCH(SkinCentreRoot, "VORN_SKIN_CENTRE_ROOT", Flag, "", Once,
            "a skinned instance's centre follows its root bone")
VORN_SWITCH(CullOff, "VORN_CULL_OFF", Text, "", Once,
            "view lists left unculled, by name: main, normals, shadows, probe, grass, fog")
VORN_SWITCH(NoInstancing, "VORN_NOINSTANCING", Flag, "", Once, "every mesh instance drawn alone")
VORN_SWITCH(TrisTop, "VORN_TRIS_TOP", Flag, "", Once, "triangles and instances counted per mesh for the report")
VORN_SWITCH(NoFoliage, "VORN_NOFOLIAGE", Flag, "", Once, "the leaves of the detail meshes not drawn")
VORN_SWITCH(SortOpaque, "VORN_SORT_OPAQUE", Flag, "", Once, "opaque groups drawn nearest first")
VORN_SWITCH(DrawDump, "VORN_DRAW_DUMP", Integer, "-1", Once, "the frame whose draws are logged, when 0 or more")
VORN_SWITCH(LeavesLequal, "VORN_LEAVES_LEQUAL", Flag, "", Once, "leaves after their depth pass without the equal test")
VORN_SWITCH(CorpseAoOff, "VORN_CORPSE_AO_OFF", Flag, "", Once, "corpses marked as living characters")
VORN_SWITCH(LodTris, "VORN_LOD_TRIS", Flag, "", Once, "each detail object's triangles per level logged once")
VORN_SWITCH(WaitLog, "VORN_WAIT_LOG", Flag, "", Once, "objects drawn as the 2001 mesh while their material comes")
VORN_SWITCH(BakeWaitingOff, "VORN_BAKE_WAITING_OFF", Flag, "", Once,
            "a waiting object's detail mesh not handed to the bakes")
VORN_SWITCH(NoGrass, "VORN_NOGRASS", Flag, "", Once, "no grass")
VORN_SWITCH(GrassUnsorted, "VORN_GRASS_UNSORTED", Flag, "", Once, "grass cells drawn in their stored order")
VORN_SWITCH(NearLayerOff, "VORN_NEAR_LAYER_OFF", Flag, "", Once, "no near layer: near props fade pixel by pixel")
VORN_SWITCH(AoDirectSsao, "VORN_AO_DIRECT_SSAO", Flag, "", Once, "the direct light's occlusion share includes the SSAO")
VORN_SWITCH(OcclusionAll, "VORN_OCCLUSION_ALL", Flag, "", Once, "the characters' occlusion at every height")
VORN_SWITCH(Weather, "VORN_WEATHER", Text, "", Once, "\"0\", \"1\" or three numbers: the weathering, overridden")
VORN_SWITCH(LampHousingOld, "VORN_LAMP_HOUSING_OLD", Flag, "", Once, "a lamp's housing found by the distance test")
VORN_SWITCH(HousingLog, "VORN_HOUSING_LOG", Flag, "", Once, "where the two lamp-housing tests disagree, logged")
VORN_SWITCH(Overdraw, "VORN_OVERDRAW", Flag, "", Once, "the opaque and grass passes timed per pixel")
VORN_SWITCH(NoPreload, "VORN_NO_PRELOAD", Flag, "", Once, "the preload list's materials not asked for ahead")
VORN_SWITCH(DebugCamera, "VORN_DEBUG_CAMERA", List, "", Once,
            "six numbers: the modern frame seen from this eye and target")
VORN_SWITCH(HeroCamera, "VORN_HERO_CAMERA", List, "", Once,
            "distance, height, turn in degrees[, look height]: the modern frame seen from behind the hero")
VORN_SWITCH(HeroCameraAt, "VORN_HERO_CAMERA_AT", List, "", Once, "x,z: the hero camera follows the hero nearest there")
VORN_SWITCH(CamTrack, "VORN_CAMTRACK", Text, "", Once, "a file the modern frame appends the camera's track to")
VORN_SWITCH(PipelineDt, "VORN_PIPELINE_DT", Number, "0", Once,
            "the modern frame's fixed time step in seconds, above 0 and at most 0.4 (else the wall clock)")
VORN_SWITCH(UpscalerList, "VORN_UPSCALER_LIST", Flag, "", Once, "the upscalers this machine offers, logged once")
VORN_SWITCH(UpscaleSameOff, "VORN_UPSCALE_SAME_OFF", Flag, "", Once,
            "no texture mip bias for a spatial upscaler; the bloom chain at the render size")
VORN_SWITCH(Hdr, "VORN_HDR", Text, "", Once, "\"0\"/\"off\" or \"1\"/\"on\": the HDR output decision overridden")
VORN_SWITCH(HdrPaper, "VORN_HDR_PAPER", Number, "0", EachTime, "the HDR paper white in nits, when above 0")
VORN_SWITCH(HdrPeak, "VORN_HDR_PEAK", Number, "0", EachTime, "the HDR peak in nits, when above 0")
VORN_SWITCH(HdrDump, "VORN_HDR_DUMP", Text, "", Once, "a file path: one frame the HDR output presented written there as PFM")
VORN_SWITCH(HdrDumpAt, "VORN_HDR_DUMP_AT", Integer, "", Once,
            "the frame number VORN_HDR_DUMP writes (unset: the first frame presented in HDR)")
VORN_SWITCH(PrerollOff, "VORN_PREROLL_OFF", Flag, "", Once, "no hidden first frame drawn behind the loading screen")
VORN_SWITCH(DrawKeys, "VORN_DRAW_KEYS", Flag, "", Once,
            "the scene draws' distinct draw-state keys (a driver's shader variants) by program, logged for the hidden "
            "first frame and the next frames")
VORN_SWITCH(DitherRaw, "VORN_DITHER_RAW", Flag, "", Once, "dithered dissolves left unresolved")
VORN_SWITCH(MotionblurBefore, "VORN_MOTIONBLUR_BEFORE", Flag, "", Once, "the motion blur before the temporal step")
VORN_SWITCH(NoMotionblur, "VORN_NO_MOTIONBLUR", Flag, "", Once, "no motion blur")
VORN_SWITCH(TraceMotionblur, "VORN_TRACE_MOTIONBLUR", Flag, "", Once,
            "each frame of motion blur: its strength, smear, tiles, bones moved and palettes kept in the log")
VORN_SWITCH(SsaoOwnPrepass, "VORN_SSAO_OWN_PREPASS", Flag, "", Once, "the SSAO not fed by the scene's depth prepass")
VORN_SWITCH(Jitter, "VORN_JITTER", Integer, "1", Once, "an integer; 0 turns the temporal jitter off")
VORN_SWITCH(TaaLog, "VORN_TAA_LOG", Flag, "", Once, "the temporal history's resets and every skinned motion-vector pass logged")
VORN_SWITCH(TaaJitterLog, "VORN_TAA_JITTER_LOG", Flag, "", Once, "the temporal jitter of every frame logged")
VORN_SWITCH(TaaView, "VORN_TAA_VIEW", Text, "0", Once, "the TAA's debug view: \"velocity\", \"reactive\", \"weight\", \"error\" or its number")
VORN_SWITCH(TaaBox, "VORN_TAA_BOX", Number, "1.25", Once, "the TAA colour box's half width in deviations; above 50 no clipping")
VORN_SWITCH(TaaSpeed, "VORN_TAA_SPEED", Number, "0.04", Once, "the current frame's share added per output pixel of motion")
VORN_SWITCH(TaaVelScale, "VORN_TAA_VELSCALE", Number, "1", Once, "a factor on the TAA's motion")
VORN_SWITCH(TaaBilinear, "VORN_TAA_BILINEAR", Flag, "", Once, "the TAA history fetched bilinear, not Catmull-Rom")
VORN_SWITCH(TaaLinear, "VORN_TAA_LINEAR", Flag, "", Once, "the TAA compares and blends linear HDR")
VORN_SWITCH(TaaFixA, "VORN_TAA_FIXA", Number, "0", Once, "above 0: the current frame's share in the TAA fixed at this value")
VORN_SWITCH(TaaZeroVel, "VORN_TAA_ZEROVEL", Flag, "", Once, "no motion at all in the temporal step")
VORN_SWITCH(TaaNoObj, "VORN_TAA_NOOBJ", Flag, "", Once, "the temporal step's motion is the camera's only")
VORN_SWITCH(ReactiveForce, "VORN_REACTIVE_FORCE", Number, "-1", Once, "at or above 0: the reactive mask is this value everywhere")
VORN_SWITCH(OffJitter, "VORN_OFF_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the off upscaler")
VORN_SWITCH(Fsr1Jitter, "VORN_FSR1_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the fsr1 upscaler")
VORN_SWITCH(NisJitter, "VORN_NIS_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the nis upscaler")
VORN_SWITCH(SsaaJitter, "VORN_SSAA_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the ssaa upscaler")
VORN_SWITCH(TaaJitter, "VORN_TAA_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the taa upscaler")
VORN_SWITCH(DlssJitter, "VORN_DLSS_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the dlss upscaler")
VORN_SWITCH(Fsr3Jitter, "VORN_FSR3_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the fsr3 upscaler")
VORN_SWITCH(XessJitter, "VORN_XESS_JITTER", List, "1,-1", Once, "x,y: the factors on the jitter handed to the xess upscaler")
VORN_SWITCH(CoronaInUpscaler, "VORN_CORONA_IN_UPSCALER", Flag, "", Once, "the coronas left in a vendor upscaler's colour input")
VORN_SWITCH(VkDisable, "VORN_VK_DISABLE", Flag, "", Once, "no Vulkan bridge for the vendor upscalers (any value, even \"0\")")
VORN_SWITCH(VkValidation, "VORN_VK_VALIDATION", Flag, "", Once, "the bridge's Vulkan instance with the Khronos validation layer")
VORN_SWITCH(VkRing, "VORN_VK_RING", Integer, "2", Once, "the bridge's command buffers in flight, 1 to 3")
VORN_SWITCH(VkTimes, "VORN_VK_TIMES", Flag, "", Once, "GL timestamps around the bridge's hand-over in its timing report")
VORN_SWITCH(VkPresent, "VORN_VK_PRESENT", Text, "", Once, "\"0\": never through a vendor backend's Vulkan swapchain, \"all\": with any (default: DLSS and XeSS)")
VORN_SWITCH(VkPresentFullscreen, "VORN_VK_PRESENT_FULLSCREEN", Flag, "", Once, "a vendor backend's Vulkan swapchain in fullscreen too")
VORN_SWITCH(VkSwapImages, "VORN_VK_SWAP_IMAGES", Integer, "", EachTime, "the Vulkan swapchain's images (at least the surface's minimum)")
VORN_SWITCH(DlssPreset, "VORN_DLSS_PRESET", Text, "", Once, "J, K, L or M as its first character: the DLSS render preset of that letter; anything else NGX's own")
VORN_SWITCH(Fsr3Debug, "VORN_FSR3_DEBUG", Integer, "0", Once, "above 0: the FSR 3 context asks FidelityFX to check its inputs and tell its messages; above 1 also to draw its debug view")
VORN_SWITCH(PlaceMotionWorld, "VORN_PLACE_MOTION_WORLD", Flag, "", Once,
            "a detail set's place and extras not carried by the object they belong to")
VORN_SWITCH(TracePlaced, "VORN_TRACE_PLACED", Text, "", Once, "a mesh whose placed world matrix is logged")
VORN_SWITCH(GeometryIds, "VORN_GEOMETRY_IDS", Flag, "", Once, "every mesh part of a large world logged with its place")
VORN_SWITCH(NearLog, "VORN_NEAR_LOG", Flag, "", Once, "what the near fade reaches, logged every 120 frames")
VORN_SWITCH(NearVehiclesOff, "VORN_NEAR_VEHICLES_OFF", Flag, "", Once, "vehicles fade near the camera like other props")
VORN_SWITCH(NearThinOff, "VORN_NEAR_THIN_OFF", Flag, "", Once, "long thin objects never fade near the camera")
VORN_SWITCH(DirtSsao, "VORN_DIRT_SSAO", Flag, "", Once, "the dirt follows the screen-space occlusion")
VORN_SWITCH(NoSway, "VORN_NOSWAY", Flag, "", Once, "no plant sways")
VORN_SWITCH(Wind, "VORN_WIND", List, "0.06,0.011,0.6,0.6", Once,
            "limb sway, leaf flutter, gust depth and trunk bend of the wind")
VORN_SWITCH(MorphOff, "VORN_MORPH_OFF", Flag, "", Once, "no pose correctives")
VORN_SWITCH(TraceMorph, "VORN_TRACE_MORPH", Flag, "", Once, "the pose correctives' weights logged as they change")
VORN_SWITCH(WindVelOff, "VORN_WIND_VEL_OFF", Flag, "", Once, "the wind's motion left out of the motion vectors")
VORN_SWITCH(EyeLook, "VORN_EYE_LOOK", Text, "", Once, "\"old\" or four numbers: the eyes' look")
VORN_SWITCH(LeafLook, "VORN_LEAF_LOOK", List, "", Once, "four look values and the fold of the leaves (one: all five)")
VORN_SWITCH(EyeOcc, "VORN_EYE_OCC", Text, "", Once, "\"old\": the eyes' occlusion as first made")
VORN_SWITCH(Gem, "VORN_GEM", Text, "", Once, "starting with 0: gems drawn as other surfaces")

// The front end
VORN_SWITCH(FrontendScript, "VORN_FRONTEND_SCRIPT", List, "", Once,
            "menu actions, one a frame the menu takes input: enter, esc, up, down, any, wait:N, key:..., up0, pp1 ...")
VORN_SWITCH(TitleShot, "VORN_TITLE_SHOT", Text, "", Once, "r,g,b: the menu shows only its title, still, on that colour")

// The stage scripts
VORN_SWITCH(LandForward, "VORN_LAND_FORWARD", Number, "", EachTime,
            "stage 1b: metres the helicopter lands further along its nose (with the rig file)")
VORN_SWITCH(FlightFile, "VORN_FLIGHT_FILE", Text, "", EachTime, "stage 1b: the recorded flight to read")
VORN_SWITCH(ChopperFrame, "VORN_CHOPPER_FRAME", Number, "", Once, "stage 1b: the helicopter held at this frame")
VORN_SWITCH(ChopperFrom, "VORN_CHOPPER_FROM", Number, "", Once,
            "stage 1b: the helicopter starts at this frame and never loops back to 0")
VORN_SWITCH(RogerJumps, "VORN_ROGER_JUMPS", Flag, "", Once, "stage 1b: Roger jumps off as soon as the helicopter lands")
VORN_SWITCH(PlayroomWatch, "VORN_PLAYROOM_WATCH", Flag, "", EachTime, "play room: new enemies watch the hero")
VORN_SWITCH(PlayroomEnemy, "VORN_PLAYROOM_ENEMY", Text, "", EachTime, "play room: the first enemy, by name")
VORN_SWITCH(PlayroomGap, "VORN_PLAYROOM_GAP", Number, "", EachTime,
            "play room: enemies come in this far in front of the hero (at least 0.3)")
VORN_SWITCH(PlayroomSide, "VORN_PLAYROOM_SIDE", Number, "0", EachTime, "play room: added to the enemies' x")
VORN_SWITCH(PlayroomY, "VORN_PLAYROOM_Y", Number, "0", EachTime, "play room: the height at which enemies come in")
VORN_SWITCH(PlayroomBack, "VORN_PLAYROOM_BACK", Flag, "", EachTime, "play room: enemies come in facing away")
VORN_SWITCH(PlayroomEnemyLife, "VORN_PLAYROOM_ENEMY_LIFE", Integer, "60", EachTime,
            "play room: the enemies' life (at least 1)")
VORN_SWITCH(PlayroomCrowd, "VORN_PLAYROOM_CROWD", Integer, "0", EachTime,
            "play room: 0 to 6 more enemies of the same kind")
VORN_SWITCH(PlayroomCrowdStep, "VORN_PLAYROOM_CROWD_STEP", Number, "0.2", EachTime,
            "play room: the crowd's spacing in x")
VORN_SWITCH(PlayroomBossKill, "VORN_PLAYROOM_BOSS_KILL", Flag, "", Once,
            "play room: F7 kills with the boss-defeat blow")
VORN_SWITCH(PlayroomBlowBehind, "VORN_PLAYROOM_BLOW_BEHIND", Flag, "", Once,
            "play room: F6 and F7 strike along the enemy's facing")
VORN_SWITCH(PlayroomHeroLife, "VORN_PLAYROOM_HERO_LIFE", Integer, "", Once,
            "play room: the heroes' life, set once while they can be hurt")
VORN_SWITCH(PlayroomWeapon, "VORN_PLAYROOM_WEAPON", Integer, "", Once,
            "play room: the enemy is given this weapon (0 to 8)")
VORN_SWITCH(PlayroomHeroWeapon, "VORN_PLAYROOM_HERO_WEAPON", Integer, "", Once,
            "play room: the hero is given this weapon (0 to 8)")
VORN_SWITCH(PlayroomGroundWeapon, "VORN_PLAYROOM_GROUND_WEAPON", Integer, "", Once,
            "play room: this weapon (0 to 8) lies beside the hero")
VORN_SWITCH(PlayroomGroundPowerup, "VORN_PLAYROOM_GROUND_POWERUP", Integer, "", Once,
            "play room: this power-up (0 to 9) lies beside the hero")

// The tests
VORN_SWITCH(SharedData, "VORN_SHARED_DATA", Text, "", EachTime,
            "the folder of the third-party test files (else ../shared/data)")
VORN_SWITCH(UpdateReference, "VORN_UPDATE_REFERENCE", Flag, "", EachTime, "picture tests write new reference pictures")
