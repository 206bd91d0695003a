# The executor and the card as processes of a machine folder.
add_dependencies(${VARN_CURRENT_TEST} plcrun mpx5sim)
