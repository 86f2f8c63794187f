-- vandrel.lua: shows what mpv plays in the host's Vandrel sources, through vandrel-send.
--
-- Put it in mpv's scripts folder. At each file it sends the media title to the title
-- source and plays the lyrics beside the file (the same name with .lrc) to the lyrics
-- source from mpv's position; with find=yes, `vandrel-send play --find` looks the
-- lyrics up by title, artist and duration instead. A seek or a resume starts `play`
-- again from the new position, a pause stops it (the line shown stays), and when mpv
-- quits the lyrics are cleared.
--
-- Options (script-opts/vandrel.conf, or --script-opts=vandrel-exe=...,vandrel-find=yes):
--   exe=PATH       vandrel-send.exe (default: vandrel-send.exe, found on PATH)
--   launcher=CMD   words put before PATH, for a vandrel-send.exe that needs a program
--                  to start it (for example wine); empty on Windows
--   find=yes|no    find the lyrics by title, artist and duration (default no)
--   pid=N          the host process N, when several hosts run (default 0: the only one)

local mp = require 'mp'
local msg = require 'mp.msg'
local options = require 'mp.options'
local utils = require 'mp.utils'

local opts = {
    exe = 'vandrel-send.exe',
    launcher = '',
    find = false,
    pid = 0,
}
options.read_options(opts, 'vandrel')

-- The words of `play` for the current file (its lyrics file, or --find and what to
-- find by), nil when it has none; `ready` from the start of its playback, or from its
-- restart after a seek, until the next seek or its end.
local current = nil
local ready = false
local playing = nil -- the running play's async command, nil when none runs

local function command_line(words)
    local args = {}
    for word in opts.launcher:gmatch('%S+') do
        args[#args + 1] = word
    end
    args[#args + 1] = opts.exe
    if opts.pid > 0 then
        args[#args + 1] = '--pid'
        args[#args + 1] = string.format('%d', opts.pid)
    end
    for _, word in ipairs(words) do
        args[#args + 1] = word
    end
    return args
end

local function subprocess(words)
    return {
        name = 'subprocess',
        args = command_line(words),
        playback_only = false,
        capture_stdout = true,
        capture_stderr = true,
    }
end

-- Output without the line break at its end.
local function trimmed(text)
    return (text or ''):gsub('%s+$', '')
end

-- What a finished run says: its output in the verbose log, a failure as a warning.
local function report(words, success, result, error)
    local what = 'vandrel-send ' .. words[1]
    if not success or result == nil then
        msg.warn(what .. ': cannot run ' .. opts.exe .. ': ' .. tostring(error))
        return
    end
    local out = trimmed(result.stdout)
    if out ~= '' then
        msg.verbose(what .. ': ' .. out)
    end
    if result.killed_by_us then
        msg.verbose(what .. ': stopped')
    elseif result.error_string == 'init' then
        msg.warn(what .. ': cannot start ' .. opts.exe .. ' (the script option exe names it)')
    elseif result.status ~= 0 then
        local err = trimmed(result.stderr)
        msg.warn(what .. ' ended with status ' .. tostring(result.status) .. ': ' ..
                     (err ~= '' and err or tostring(result.error_string)))
    end
end

local function run(words)
    return mp.command_native_async(subprocess(words), function(success, result, error)
        report(words, success, result, error)
    end)
end

local function stop_play()
    if playing then
        mp.abort_async_command(playing)
        playing = nil
    end
end

local function start_play()
    stop_play()
    if not current then
        return
    end
    local position = mp.get_property_number('time-pos') or 0
    local words = {'play'}
    for _, word in ipairs(current) do
        words[#words + 1] = word
    end
    words[#words + 1] = '--from'
    words[#words + 1] = string.format('%d', math.floor(position * 1000 + 0.5))
    local job
    job = mp.command_native_async(subprocess(words), function(success, result, error)
        if playing == job then
            playing = nil
        end
        report(words, success, result, error)
    end)
    playing = job
end

-- The lyrics file beside a local file: its name with .lrc in place of its extension.
local function lyrics_beside(path)
    if path:find('^%a[%w+.-]*://') then
        return nil
    end
    path = utils.join_path(mp.get_property('working-directory', ''), path)
    local folder, name = utils.split_path(path)
    local lyrics = utils.join_path(folder, (name:match('^(.+)%.[^.]*$') or name) .. '.lrc')
    local info = utils.file_info(lyrics)
    if info and info.is_file then
        return lyrics
    end
    return nil
end

mp.register_event('file-loaded', function()
    stop_play()
    ready = false
    local title = mp.get_property('media-title', '')
    run({'title', title})
    if opts.find then
        current = {'--find', '--title', title}
        local artist = mp.get_property('metadata/by-key/artist', '')
        if artist ~= '' then
            current[#current + 1] = '--artist'
            current[#current + 1] = artist
        end
        local duration = mp.get_property_number('duration')
        if duration then
            current[#current + 1] = '--duration'
            current[#current + 1] = string.format('%d', math.floor(duration + 0.5))
        end
    else
        local lyrics = lyrics_beside(mp.get_property('path', ''))
        if lyrics then
            current = {lyrics, '--title', title}
        else
            -- No lyrics for this file: none of the last file's stay.
            current = nil
            run({'lyrics', ''})
        end
    end
end)

mp.register_event('seek', function()
    ready = false
    stop_play()
end)

mp.register_event('playback-restart', function()
    ready = true
    if not mp.get_property_bool('pause') then
        start_play()
    end
end)

mp.observe_property('pause', 'bool', function(_, paused)
    if not ready then
        return
    end
    if paused then
        stop_play()
    else
        start_play()
    end
end)

mp.register_event('end-file', function()
    ready = false
end)

-- When mpv quits, its lyrics go with it (as at the end of a play that runs out).
mp.register_event('shutdown', function()
    stop_play()
    if current then
        local words = {'lyrics', ''}
        report(words, true, mp.command_native(subprocess(words)))
    end
end)
