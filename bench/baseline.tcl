# The bare toolkit: a 640x680 window and nothing else.
wm title . Baseline
wm geometry . 640x680
