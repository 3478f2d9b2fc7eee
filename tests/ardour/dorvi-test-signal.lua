ardour {
	["type"]    = "dsp",
	name        = "DORVI test signal",
	category    = "Utility",
	license     = "MIT",
	author      = "DORVI tests",
	description = [[Two sines (997 Hz left, 613 Hz right, -12 dBFS) computed from the transport's sample position, so that every render of a session has the same samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local start = Session:transport_sample ()
	local left, right = outs[1]:array (), outs[2]:array ()
	for i = 1, n_samples do
		local t = (start + i - 1) / rate
		left[i] = 0.25 * math.sin (2 * math.pi * 997 * t)
		right[i] = 0.25 * math.sin (2 * math.pi * 613 * t)
	end
end
