-- The tests' hands on mpv: plays a plan file (--script-opts=test_plan-file=PATH), one
-- step a line, each after the one before has happened:
--   at SECONDS     waits until mpv's position has reached SECONDS
--   signal FILE    creates the empty FILE
--   await FILE     waits until FILE exists
--   seek SECONDS   seeks to SECONDS (absolute) and waits until playback restarts
--   pause, resume  sets mpv's pause property
--   sleep SECONDS  waits SECONDS of wall-clock time
--   quit           quits mpv
-- A step that has not happened after 60 s quits mpv with exit status 3.

local mp = require 'mp'
local msg = require 'mp.msg'
local options = require 'mp.options'

local opts = {file = ''}
options.read_options(opts, 'test_plan')

local steps = {}
for line in io.lines(opts.file) do
    local word, argument = line:match('^(%S+)%s*(.*)$')
    if word then
        steps[#steps + 1] = {word = word, argument = argument, line = line}
    end
end

local next_step = 1
local since = mp.get_time()
local restarted = false

local function exists(path)
    local file = io.open(path, 'r')
    if file then
        file:close()
        return true
    end
    return false
end

-- Whether the step has happened (and, the first time, does what it does).
local function done(step)
    if step.word == 'at' then
        local position = mp.get_property_number('time-pos')
        return position ~= nil and position >= tonumber(step.argument)
    elseif step.word == 'signal' then
        io.open(step.argument, 'w'):close()
        return true
    elseif step.word == 'await' then
        return exists(step.argument)
    elseif step.word == 'seek' then
        if not step.sent then
            step.sent = true
            restarted = false
            mp.commandv('seek', step.argument, 'absolute+exact')
        end
        return restarted
    elseif step.word == 'pause' or step.word == 'resume' then
        mp.set_property_bool('pause', step.word == 'pause')
        return true
    elseif step.word == 'sleep' then
        return mp.get_time() - since >= tonumber(step.argument)
    elseif step.word == 'quit' then
        mp.command('quit')
        return true
    end
    msg.error('unknown step: ' .. step.line)
    mp.commandv('quit', '3')
    return true
end

mp.register_event('playback-restart', function()
    restarted = true
end)

local timer
timer = mp.add_periodic_timer(0.01, function()
    while next_step <= #steps do
        local step = steps[next_step]
        if not done(step) then
            if mp.get_time() - since > 60 then
                msg.error('step ' .. next_step .. ' has not happened in 60 s: ' .. step.line)
                mp.commandv('quit', '3')
                timer:kill()
            end
            return
        end
        msg.info('step ' .. next_step .. ': ' .. step.line)
        next_step = next_step + 1
        since = mp.get_time()
    end
    timer:kill()
end)
