-- Renders one session with Ardour's own engine (ardour7-lua, the dummy backend, 48 kHz): a stereo
-- track whose "DORVI test signal" (dorvi-test-signal.lua, in the home's Ardour scripts: sines
-- computed from the transport's position, the same in every render) feeds DORVI, exported as
-- 32-bit float WAV, 3 s.
-- Environment: DORVI_DIR (the session's folder, made here; the export lands in it as
-- export.wav), DORVI_FORMAT (LV2, VST3 or none), DORVI_STEP (1: the trim automated as steps to
-- +6 dB at 1 s and back to 0 dB at 2 s), DORVI_PRESET (the uuid of a float WAV export preset).
local dir = os.getenv ("DORVI_DIR")
local format = os.getenv ("DORVI_FORMAT")
local step = os.getenv ("DORVI_STEP") == "1"
local rate = 48000

AudioEngine:set_backend ("None (Dummy)", "", "")
create_session (dir, "render", rate)

local track = Session:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local signal = ARDOUR.LuaAPI.new_luaproc (Session, "DORVI test signal")
assert (not signal:isnil (), "no DORVI test signal")
track:add_processor_by_index (signal, 0, nil, true)

if format ~= "none" then
  local dorvi
  if format == "LV2" then
    dorvi = ARDOUR.LuaAPI.new_plugin (Session, "https://corvanthelle.org/plugins/dorvi", ARDOUR.PluginType.LV2, "")
  else
    dorvi = ARDOUR.LuaAPI.new_plugin (Session, "DORVI", ARDOUR.PluginType.VST3, "")
  end
  assert (not dorvi:isnil (), "Ardour has no DORVI " .. format)
  track:add_processor_by_index (dorvi, 1, nil, true)

  if step then
    -- The trim: the LV2's fourth control port (after latency, free-wheeling and enabled), its
    -- values in dB; the VST3's first parameter, its values normalised (-24..+24 dB).
    local nth, port = 3, 9
    local zero, six = 0, 6
    if format == "VST3" then nth, port, zero, six = 0, 0, 0.5, 30 / 48 end

    local al, cl, pd = ARDOUR.LuaAPI.plugin_automation (dorvi, nth)
    cl:set_interpolation (Evoral.InterpolationStyle.Discrete)
    cl:add (Temporal.timepos_t (0), zero, false, true)
    cl:add (Temporal.timepos_t (rate), six, false, true)
    cl:add (Temporal.timepos_t (2 * rate), zero, false, true)
    dorvi:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
      :set_automation_state (ARDOUR.AutoState.Play)
  end
end

local export = Session:simple_export ()
export:set_folder (dir)
export:set_range (0, 3 * rate)
assert (export:set_preset (os.getenv ("DORVI_PRESET")), "no float export preset")
assert (export:run_export (), "the export failed")
close_session ()
