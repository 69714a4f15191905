-- The game's script entry: loads the modules the game calls into.
-- The game calls, by name: profile.run_profiles_dialog,
-- profile.run_create_new_profile_dialog, options.RunOptions,
-- game.GetDataTime and game.GetDataString.

-- The folder this file lies in, so the modules load whatever the working folder.
local here = debug.getinfo(1, "S").source:match("^@(.*[\\/])") or "scripts/"

local function load_module(name)
    local chunk, err = loadfile(here .. name .. ".lua")
    if not chunk then error(err) end
    return chunk()
end

texts = load_module("texts")
game = load_module("game")
dialogs = load_module("dialogs")
profile = load_module("profile")
options = load_module("options")
